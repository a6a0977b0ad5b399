#pragma once
// The device's loop thread. It sleeps until its next duty: a frame to write (at most one per 20 ms), an
// answer arriving on the socket, a USB read while an answer is awaited, a callback time-out, the status
// refresh (main system) or the keep-alive (network link), every 2 s. Cadences are measured on the clock seam,
// counting only the time the loop runs unpaused. While the upgrade pause is set it only idles.
//
// On the network link an answered request proves what a keep-alive and its heartbeat reply prove: both ends
// are there. It restarts the keep-alive interval and the heartbeat count, so that a camera kept busy by the
// application gets no keep-alive, whose 20 ms write slot would hold back the application's next request.
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "korvel/protocol/active_time.h"
#include "korvel/protocol/engine.h"
#include "korvel/protocol/engine_host.h"

namespace korvel {

// The length of the rounds that the cadences below were first counted in.
constexpr auto kLoopRound = std::chrono::milliseconds(20);
constexpr auto kPausedRound = std::chrono::milliseconds(1000);
constexpr auto kStatusRefreshInterval = std::chrono::milliseconds(2000);
constexpr auto kKeepAliveInterval = std::chrono::milliseconds(2000);
// Heartbeat ticks of a camera that said it disconnected; only a heartbeat reply clears them.
constexpr int kHeartbeatTicksLost = 10000;
// The paired microphone is looked for this often while the status is refreshed, this many times at most.
constexpr auto kAudioPairingInterval = std::chrono::milliseconds(100);
constexpr int kAudioPairingAttempts = 100;
// While a file transfer is pending its step runs at least this often.
constexpr auto kFileTransferInterval = kLoopRound;
// The MTP channel has nothing to wait on; it is polled this often.
constexpr auto kMtpPollInterval = kLoopRound;

class LoopThread {
public:
    // keepAlive queues the network keep-alive message.
    LoopThread(EngineHost& host, Engine& engine, std::function<void()> keepAlive);
    // Stops and joins. On the loop thread itself (its owner released from one of its callbacks) it only
    // ends the loop and lets the thread finish on its own; see finishOnItsOwn.
    ~LoopThread();
    LoopThread(const LoopThread&) = delete;
    LoopThread& operator=(const LoopThread&) = delete;

    // Sets the running flag and starts the thread unless it runs (a running one is woken to pick up a
    // reopened link). Throws std::system_error when the thread cannot be started.
    void start();
    // Clears the running flag and joins the thread. Throws std::system_error (resource deadlock) when called
    // on the loop thread itself; nothing is changed then.
    void stop();
    // On the loop thread: ends the loop and detaches the thread, which runs `atExit` after its last step
    // and then ends. The owner hands over whatever the thread still touches (its own state included) for
    // `atExit` to release. False, and nothing changed, on any other thread.
    bool finishOnItsOwn(std::function<void()> atExit);
    bool isRunning() const { return running_.load(); }
    bool onLoopThread() const;
    // Loop threads that have not yet ended, in the whole process.
    static int liveThreads();

    // Runs the duties due at `now` (the loop thread does this after each wake-up; tests call it with times
    // of their own) and returns when the next one is due.
    Clock::time_point step(Clock::time_point now);
    // Wakes the loop to look at its duties again.
    void wake() { engine_.wakeSignal().notify(); }

    void setUpgradePause(bool paused);
    bool upgradePaused() const { return paused_.load(); }

    // Status refresh counter (stateCnt / nextRefreshDevStatus): 20 ms rounds since the last refresh.
    int stateCnt() const;
    void nextRefreshDevStatus(int count);
    // 20 ms rounds since the camera's last heartbeat reply on the network link.
    int heartbeatTicks() const;
    void setHeartbeatTicks(int ticks);

private:
    void body();
    // Waits on the wake signal (and the socket on the network link) until `deadline` at the latest.
    void waitUntil(Clock::time_point deadline);
    // Now as the counters see it: never before the last step, which tests may run ahead of the clock.
    Clock::time_point observedNow() const;
    void switchCadences(bool on, Clock::time_point now);
    Clock::time_point statusDuties(Clock::time_point now);
    Clock::time_point networkDuties(Clock::time_point now);
    // Restarts the keep-alive interval and the heartbeat count from the camera's latest answer.
    void countAnswerAsHeartbeat(Clock::time_point now);

    EngineHost& host_;
    Engine& engine_;
    const std::function<void()> keepAlive_;

    std::mutex lifecycleMutex_; // start, stop, finishOnItsOwn
    std::thread thread_;
    std::atomic<std::thread::id> threadId_{};
    std::atomic<bool> running_{true};
    std::atomic<bool> paused_{false};
    std::function<void()> atExit_; // set on the loop thread only

    std::atomic<Clock::duration::rep> lastStep_{kLongAgo.time_since_epoch().count()};
    ActiveTime sinceRefresh_;
    ActiveTime sinceKeepAlive_;
    ActiveTime sinceHeartbeat_;
    Clock::time_point lastAudioAttempt_ = kLongAgo; // loop thread only
    Clock::time_point lastFileSteps_ = kLongAgo;    // loop thread only
    Clock::time_point answerSeen_ = kLongAgo;       // loop thread only
    int audioAttempts_ = 0;                         // loop thread only
};

} // namespace korvel
