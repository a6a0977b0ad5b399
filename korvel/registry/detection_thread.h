#pragma once
// The registry's detection thread: once a second it runs the USB passes and, every scan period's worth of
// passes, asks for a network scan.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace korvel {

inline constexpr int kDetectionPeriodMs = 1000;
// The pass counter starts here, so that with a scan period of 5 the first scan request follows the second
// pass.
inline constexpr int kFirstPassCount = 3;

class DetectionThread {
public:
    // `passes` runs one detection cycle; `requestScan` posts a scan request; `scanPeriod` tells how many
    // passes make one scan period (read every pass).
    DetectionThread(std::function<void()> passes, std::function<void()> requestScan,
                    std::function<int()> scanPeriod);
    ~DetectionThread() { stop(); }
    DetectionThread(const DetectionThread&) = delete;
    DetectionThread& operator=(const DetectionThread&) = delete;

    // Throws std::system_error when the thread cannot be started.
    void start();
    // Clears the running flag and waits for the thread; the current pass finishes first. Safe to repeat.
    void stop();
    bool running() const;

private:
    void run();
    // Sleeps for one period (library time); returns early when stopped.
    void pause();

    std::function<void()> passes_;
    std::function<void()> requestScan_;
    std::function<int()> scanPeriod_;
    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    bool running_ = true;
    std::thread thread_;
};

} // namespace korvel
