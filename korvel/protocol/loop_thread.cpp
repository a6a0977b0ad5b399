#include "korvel/protocol/loop_thread.h"

#include <algorithm>
#include <poll.h>
#include <system_error>

#include "korvel/base/clock.h"
#include "korvel/log/log.h"

namespace korvel {
namespace {

std::atomic<int> g_liveThreads{0};

// A loop with nothing to do still looks at its duties this often (library time); every change that gives it
// work wakes it sooner.
constexpr auto kLongestSleep = std::chrono::seconds(10);

int rounds(Clock::duration d) {
    return static_cast<int>(std::min<Clock::duration::rep>(d / kLoopRound, INT32_MAX));
}

} // namespace

LoopThread::LoopThread(EngineHost& host, Engine& engine, std::function<void()> keepAlive)
    : host_(host), engine_(engine), keepAlive_(std::move(keepAlive)) {}

LoopThread::~LoopThread() {
    // An owner released on its own loop thread cannot join it; ending the process is worse than the
    // owner's duty to hand over its state through finishOnItsOwn first (Device does).
    if (onLoopThread()) {
        finishOnItsOwn({});
        return;
    }
    stop();
}

bool LoopThread::onLoopThread() const {
    return threadId_.load() == std::this_thread::get_id();
}

int LoopThread::liveThreads() {
    return g_liveThreads.load();
}

void LoopThread::start() {
    std::lock_guard<std::mutex> lock(lifecycleMutex_);
    running_ = true;
    if (thread_.joinable()) {
        wake();
        return;
    }
    ++g_liveThreads;
    try {
        thread_ = std::thread([this] {
            body();
            // Set only when the thread was detached: it may release this object, which is not touched after.
            std::function<void()> atExit = std::move(atExit_);
            if (atExit) atExit();
            --g_liveThreads;
        });
    } catch (...) {
        --g_liveThreads;
        throw;
    }
    threadId_ = thread_.get_id();
}

void LoopThread::stop() {
    if (onLoopThread())
        throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
    std::lock_guard<std::mutex> lock(lifecycleMutex_);
    running_ = false;
    wake();
    if (thread_.joinable()) thread_.join();
    threadId_ = std::thread::id();
    switchCadences(false, observedNow());
}

bool LoopThread::finishOnItsOwn(std::function<void()> atExit) {
    if (!onLoopThread()) return false;
    std::lock_guard<std::mutex> lock(lifecycleMutex_);
    atExit_ = std::move(atExit);
    running_ = false;
    thread_.detach();
    threadId_ = std::thread::id();
    return true;
}

void LoopThread::setUpgradePause(bool paused) {
    paused_ = paused;
    if (paused) switchCadences(false, observedNow());
    wake();
}

Clock::time_point LoopThread::observedNow() const {
    return std::max(Clock::now(), Clock::time_point(Clock::duration(lastStep_.load())));
}

void LoopThread::switchCadences(bool on, Clock::time_point now) {
    const uint32_t mode = host_.devMode();
    sinceRefresh_.run(on && host_.devSysType() == kSysTypeMain, now);
    sinceKeepAlive_.run(on && mode == kLinkNetwork, now);
    sinceHeartbeat_.run(on && mode == kLinkNetwork, now);
}

int LoopThread::stateCnt() const {
    return rounds(sinceRefresh_.elapsed(observedNow()));
}

void LoopThread::nextRefreshDevStatus(int count) {
    sinceRefresh_.set(kLoopRound * count, observedNow());
    wake();
}

int LoopThread::heartbeatTicks() const {
    return rounds(sinceHeartbeat_.elapsed(observedNow()));
}

void LoopThread::setHeartbeatTicks(int ticks) {
    sinceHeartbeat_.set(kLoopRound * ticks, observedNow());
}

void LoopThread::body() {
    while (running_.load()) {
        if (paused_.load()) {
            switchCadences(false, Clock::now());
            waitUntil(Clock::now() + kPausedRound);
            continue;
        }
        const Clock::time_point next = step(Clock::now());
        if (!running_.load() || paused_.load()) continue;
        waitUntil(next);
    }
    KLOGI("exit thread for device: %s %d", host_.devSn().c_str(), host_.devMode());
}

void LoopThread::waitUntil(Clock::time_point deadline) {
    WakeSignal& wakeSignal = engine_.wakeSignal();
    pollfd fds[2] = {{wakeSignal.fd(), POLLIN, 0}, {-1, POLLIN, 0}};
    nfds_t count = 1;
    // The socket is watched only when its answers would be read: a paused loop reads nothing.
    if (host_.devMode() == kLinkNetwork && !paused_.load()) {
        fds[1].fd = engine_.links().net.fd();
        if (fds[1].fd >= 0) count = 2;
    }
    const Clock::time_point now = Clock::now();
    if (deadline - now > kLongestSleep) deadline = now + kLongestSleep;
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::realTimeUntil(deadline));
    const timespec timeout{static_cast<time_t>(left.count() / 1000000000),
                           static_cast<long>(left.count() % 1000000000)};
    if (::ppoll(fds, count, &timeout, nullptr) > 0 && fds[0].revents != 0) wakeSignal.clear();
}

Clock::time_point LoopThread::step(Clock::time_point now) {
    lastStep_ = std::max(lastStep_.load(), now.time_since_epoch().count());
    switchCadences(true, now);

    // The transfer steps count their passes to give the camera time: one pass per 20 ms, however often the
    // loop wakes.
    if (now >= lastFileSteps_ + kFileTransferInterval) {
        lastFileSteps_ = now;
        host_.fileTransferSteps();
    }
    // A pause set while this step runs stops it from reading or writing further. The pause is read after the
    // queue: a frame queued after the pause was set is then never written before the pause ends.
    if (!paused_.load()) engine_.rxMsg(now);
    if (engine_.writeDue(now) && !paused_.load()) engine_.txMsg(now);

    Clock::time_point due = std::min(statusDuties(now), networkDuties(now));
    due = std::min(due, engine_.nextDue(now));
    if (host_.fileTransferPending()) due = std::min(due, lastFileSteps_ + kFileTransferInterval);
    if (host_.devMode() == kLinkMtp) due = std::min(due, now + kMtpPollInterval);
    return due;
}

Clock::time_point LoopThread::statusDuties(Clock::time_point now) {
    if (host_.devSysType() != kSysTypeMain) return Clock::time_point::max();
    Clock::duration elapsed = sinceRefresh_.elapsed(now);
    if (elapsed >= kStatusRefreshInterval) {
        sinceRefresh_.set(Clock::duration::zero(), now);
        elapsed = Clock::duration::zero();
        host_.statusPollStep();
    }
    Clock::time_point due = now + (kStatusRefreshInterval - elapsed);

    UsbLink& usb = engine_.links().usb;
    if (host_.devMode() != kLinkUsbVideo || audioAttempts_ >= kAudioPairingAttempts || usb.pairedAudio())
        return due;
    if (now >= lastAudioAttempt_ + kAudioPairingInterval) {
        lastAudioAttempt_ = now;
        ++audioAttempts_;
        if (usb.findPairedAudio()) return due;
    }
    if (audioAttempts_ < kAudioPairingAttempts)
        due = std::min(due, lastAudioAttempt_ + kAudioPairingInterval);
    return due;
}

void LoopThread::countAnswerAsHeartbeat(Clock::time_point now) {
    const Clock::time_point answered = engine_.lastAnswer();
    if (answered <= answerSeen_) return;
    answerSeen_ = answered;
    const Clock::duration since = now > answered ? now - answered : Clock::duration::zero();
    if (sinceKeepAlive_.elapsed(now) > since) sinceKeepAlive_.set(since, now);
    const Clock::duration ticks = sinceHeartbeat_.elapsed(now);
    if (ticks > since && ticks < kLoopRound * kHeartbeatTicksLost) sinceHeartbeat_.set(since, now);
}

Clock::time_point LoopThread::networkDuties(Clock::time_point now) {
    if (host_.devMode() != kLinkNetwork) return Clock::time_point::max();
    countAnswerAsHeartbeat(now);
    Clock::duration elapsed = sinceKeepAlive_.elapsed(now);
    if (elapsed >= kKeepAliveInterval) {
        sinceKeepAlive_.set(Clock::duration::zero(), now);
        elapsed = Clock::duration::zero();
        if (keepAlive_) keepAlive_();
    }
    return now + (kKeepAliveInterval - elapsed);
}

} // namespace korvel
