/*
 * Guards one flag word with a mutex and wakes waiters through the condition variable when a
 * request is posted.
 */
#include "korvel/registry/registry_tasks.h"

#include "korvel/log/log.h"

namespace korvel {

int RegistryTasks::requestScan(bool scanningEnabled) {
    if (!scanningEnabled) return -1;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only one scan can be pending: a second request while kScanBit is set is refused, not
        // queued.
        if (flags_ & kScanBit) {
            KLOGW("task is busy 5");
            return -1;
        }
        flags_ |= kScanBit;
    }
    // Notifies after the lock is released, so the woken thread does not block on it.
    changed_.notify_all();
    return 0;
}

void RegistryTasks::requestStop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        flags_ |= kStopBit;
    }
    changed_.notify_all();
}

int RegistryTasks::waitForRequest(Clock::duration period) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate returns at once if a request was already set and guards against spurious
    // wakeups; after a timeout flags_ may be 0.
    Clock::waitUntil(changed_, lock, Clock::now() + period,
                     [this] { return (flags_ & (kStopBit | kScanBit)) != 0; });
    return flags_;
}

int RegistryTasks::flags() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return flags_;
}

void RegistryTasks::clear(int bits) {
    std::lock_guard<std::mutex> lock(mutex_);
    flags_ &= ~bits;
}

} // namespace korvel
