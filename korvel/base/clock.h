#pragma once
// The one clock every wait in the library goes through. Production code runs in real time; tests may set a
// time scale so that flows with multi-second waits run in a fraction of the time.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace korvel {

class Clock {
public:
    using duration = std::chrono::steady_clock::duration;
    using time_point = std::chrono::steady_clock::time_point;

    // Monotonic time as the library sees it (scaled time when a test set a scale).
    static time_point now();
    static void sleepFor(duration d);
    static void sleepMs(long long ms) { sleepFor(std::chrono::milliseconds(ms)); }

    // Waits on cv until the (library-time) deadline; returns false on time-out.
    static bool waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                          time_point deadline);
    template <class Pred>
    static bool waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                          time_point deadline, Pred pred) {
        while (!pred()) {
            if (!waitUntil(cv, lock, deadline)) return pred();
        }
        return true;
    }
    static bool waitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, duration d) {
        return waitUntil(cv, lock, now() + d);
    }

    // Real time left until a library-time deadline (zero once it has passed), for waits outside a condition
    // variable such as poll().
    static duration realTimeUntil(time_point deadline);

    // Test-only: library time runs 1/scale times faster than real time (scale 0.02: one second takes 20 ms).
    static void setTimeScaleForTesting(double scale);
    static double timeScale();

private:
    static time_point toReal(time_point libraryTime);
};

} // namespace korvel
