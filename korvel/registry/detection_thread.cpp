/*
 * Runs the detection callbacks on a dedicated thread until stop() clears the running flag under
 * the mutex and wakes the sleeping condition variable. Each iteration runs one pass, counts it,
 * asks for a network scan when the count is a multiple of the current scan period, and then
 * sleeps.
 */
#include "korvel/registry/detection_thread.h"

#include <chrono>

#include "korvel/base/clock.h"
#include "korvel/log/log.h"

namespace korvel {

DetectionThread::DetectionThread(std::function<void()> passes, std::function<void()> requestScan,
                                 std::function<int()> scanPeriod)
    : passes_(std::move(passes)), requestScan_(std::move(requestScan)), scanPeriod_(std::move(scanPeriod)) {}

void DetectionThread::start() {
    thread_ = std::thread([this] { run(); });
}

void DetectionThread::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Changed under the mutex, so pause's predicate cannot miss it between its check and its
        // wait.
        running_ = false;
    }
    stopped_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool DetectionThread::running() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
}

void DetectionThread::run() {
    KLOGI("start the device detection thread");
    int passCount = kFirstPassCount;
    while (running()) {
        passes_();
        ++passCount;
        const int period = scanPeriod_();
        // A period of zero or less skips the modulo, which turns scan requests off without
        // dividing by zero.
        if (period > 0 && passCount % period == 0) requestScan_();
        pause();
    }
    KLOGI("exit the device detection thread");
}

void DetectionThread::pause() {
    std::unique_lock<std::mutex> lock(mutex_);
    Clock::waitUntil(stopped_, lock, Clock::now() + std::chrono::milliseconds(kDetectionPeriodMs),
                     [this] { return !running_; });
}

} // namespace korvel
