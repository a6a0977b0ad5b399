#pragma once
// The registry's task lock and flags: the stop request for the network thread and the scan request that the
// detection thread and the application post and the network thread picks up.
#include <condition_variable>
#include <mutex>

#include "korvel/base/clock.h"

namespace korvel {

class RegistryTasks {
public:
    static constexpr int kStopBit = 0x01;
    static constexpr int kScanBit = 0x40;

    // Posts one scan request: -1 without a log line when scanning is disabled; -1 with "task is busy 5" when
    // a request is still pending; otherwise 0.
    int requestScan(bool scanningEnabled);
    void requestStop();

    // Waits up to `period` for a stop or scan request; returns the flags as they stand at the end.
    int waitForRequest(Clock::duration period);
    void clearScan() { clear(kScanBit); }
    void clearStop() { clear(kStopBit); }
    int flags() const;

private:
    void clear(int bits);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int flags_ = 0;
};

} // namespace korvel
