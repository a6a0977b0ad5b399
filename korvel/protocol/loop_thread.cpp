#include "korvel/protocol/loop_thread.h"

#include <system_error>

#include "korvel/base/clock.h"
#include "korvel/log/log.h"

namespace korvel {

LoopThread::LoopThread(EngineHost& host, Engine& engine, std::function<void()> keepAlive)
    : host_(host), engine_(engine), keepAlive_(std::move(keepAlive)) {}

// Destroying the loop from its own thread cannot join it and ends the process, as a joinable std::thread
// does.
LoopThread::~LoopThread() {
    stop();
}

bool LoopThread::onLoopThread() const {
    return threadId_.load() == std::this_thread::get_id();
}

void LoopThread::start() {
    std::lock_guard<std::mutex> lock(lifecycleMutex_);
    running_ = true;
    if (thread_.joinable()) return;
    thread_ = std::thread([this] { body(); });
    threadId_ = thread_.get_id();
}

void LoopThread::stop() {
    if (onLoopThread())
        throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
    std::lock_guard<std::mutex> lock(lifecycleMutex_);
    {
        std::lock_guard<std::mutex> wakeLock(wakeMutex_);
        running_ = false;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    threadId_ = std::thread::id();
}

void LoopThread::setUpgradePause(bool paused) {
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        paused_ = paused;
    }
    wake_.notify_all();
}

void LoopThread::waitRound(int ms) {
    const bool pausedAtStart = paused_.load();
    std::unique_lock<std::mutex> lock(wakeMutex_);
    Clock::waitUntil(wake_, lock, Clock::now() + std::chrono::milliseconds(ms),
                     [&] { return !running_.load() || paused_.load() != pausedAtStart; });
}

void LoopThread::body() {
    threadId_ = std::this_thread::get_id();
    while (running_.load()) {
        if (paused_.load()) {
            waitRound(kPausedRoundMs);
            continue;
        }
        waitRound(kLoopRoundMs);
        if (!running_.load() || paused_.load()) continue;
        runRound();
    }
    KLOGI("exit thread for device: %s %d", host_.devSn().c_str(), host_.devMode());
}

void LoopThread::runRound() {
    host_.fileTransferSteps();
    engine_.rxMsg();
    engine_.txMsg();

    const uint32_t mode = host_.devMode();
    if (host_.devSysType() == kSysTypeMain) {
        int count = refreshCount_.load() + 1;
        if (count >= kStatusPollRounds) {
            count = 0;
            refreshCount_ = 0;
            host_.statusPollStep();
        } else {
            refreshCount_ = count;
        }
        UsbLink& usb = engine_.links().usb;
        if (mode == kLinkUsbVideo && audioAttempts_ < kAudioPairingAttempts && count % 5 == 0 &&
            !usb.pairedAudio()) {
            usb.findPairedAudio();
            ++audioAttempts_;
        }
    }
    if (mode == kLinkNetwork) {
        if (keepAliveCount_.fetch_add(1) + 1 >= kKeepAliveRounds) {
            keepAliveCount_ = 0;
            if (keepAlive_) keepAlive_();
        }
        ++heartbeatTicks_;
    }
}

} // namespace korvel
