#pragma once
// Waiting helpers of the registry tests: fast library time, a probe for locks held, and a thread-safe record
// of what happened in which order.
#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "korvel/base/clock.h"
#include "sim_support/device_rig.h"

namespace korvel::registry_test {

// Library time runs fast while one is alive, as in the other suites that run devices against camsim.
class ScaledTime {
public:
    explicit ScaledTime(double scale = test::kDeviceTestTimeScale) { Clock::setTimeScaleForTesting(scale); }
    ~ScaledTime() { Clock::setTimeScaleForTesting(1.0); }
    ScaledTime(const ScaledTime&) = delete;
    ScaledTime& operator=(const ScaledTime&) = delete;
};

// How long the tests wait (real time) for a registry thread to get somewhere.
inline constexpr std::chrono::milliseconds kRegistryWait{10000};

// Runs work on threads of its own, to see whether it has to wait for a lock the calling thread holds. Its
// threads are joined when it goes, so it must go before what the work touches.
class ElsewhereProbe {
public:
    ElsewhereProbe() = default;
    ~ElsewhereProbe();
    ElsewhereProbe(const ElsewhereProbe&) = delete;
    ElsewhereProbe& operator=(const ElsewhereProbe&) = delete;

    // True when `work` finished within the time-out (real time).
    bool finishes(std::function<void()> work, std::chrono::milliseconds timeout = std::chrono::seconds(2));

private:
    std::vector<std::thread> threads_;
};

class EventLog {
public:
    void push(std::string event) {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(std::move(event));
    }
    std::vector<std::string> all() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    int count(const std::string& event) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<int>(std::count(events_.begin(), events_.end(), event));
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

} // namespace korvel::registry_test
