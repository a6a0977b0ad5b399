#pragma once
// Library time that passes only while counting is switched on: the loop's cadences (status refresh,
// keep-alive, heartbeat ticks) run while the loop runs unpaused on the link that has them, as the rounds they
// replace did.
#include <mutex>

#include "korvel/base/clock.h"

namespace korvel {

class ActiveTime {
public:
    // Switches counting on or off as of `now`.
    void run(bool on, Clock::time_point now) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (on == on_) return;
        if (on_) banked_ += sinceLocked(now);
        on_ = on;
        since_ = now;
    }
    Clock::duration elapsed(Clock::time_point now) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return banked_ + (on_ ? sinceLocked(now) : Clock::duration::zero());
    }
    void set(Clock::duration elapsed, Clock::time_point now) {
        std::lock_guard<std::mutex> lock(mutex_);
        banked_ = elapsed;
        since_ = now;
    }

private:
    Clock::duration sinceLocked(Clock::time_point now) const {
        return now > since_ ? now - since_ : Clock::duration::zero();
    }

    mutable std::mutex mutex_;
    bool on_ = false;
    Clock::time_point since_{};
    Clock::duration banked_{};
};

} // namespace korvel
