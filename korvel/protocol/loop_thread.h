#pragma once
// The device's loop thread: every 20 ms one round of file-transfer steps, one receive and one transmit step,
// then the status poll (main system) or the keep-alive and heartbeat counting (network link). While the
// upgrade pause is set it only idles, once a second.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "korvel/protocol/engine.h"
#include "korvel/protocol/engine_host.h"

namespace korvel {

constexpr int kLoopRoundMs = 20;
constexpr int kPausedRoundMs = 1000;
// Rounds between status polls and between keep-alives.
constexpr int kStatusPollRounds = 100;
constexpr int kKeepAliveRounds = 100;
// The paired microphone is looked for every fifth status round, this many times at most.
constexpr int kAudioPairingAttempts = 100;

class LoopThread {
public:
    // keepAlive queues the network keep-alive message.
    LoopThread(EngineHost& host, Engine& engine, std::function<void()> keepAlive);
    ~LoopThread();
    LoopThread(const LoopThread&) = delete;
    LoopThread& operator=(const LoopThread&) = delete;

    // Sets the running flag and starts the thread unless it runs. Throws std::system_error when the thread
    // cannot be started.
    void start();
    // Clears the running flag and joins the thread. Throws std::system_error (resource deadlock) when called
    // on the loop thread itself; nothing is changed then.
    void stop();
    bool isRunning() const { return running_.load(); }
    bool onLoopThread() const;

    // One round's steps, without the wait before it.
    void runRound();

    void setUpgradePause(bool paused);
    bool upgradePaused() const { return paused_.load(); }

    // Status refresh counter (stateCnt / nextRefreshDevStatus).
    int stateCnt() const { return refreshCount_.load(); }
    void nextRefreshDevStatus(int count) { refreshCount_.store(count); }
    // Rounds since the camera's last heartbeat reply on the network link.
    int heartbeatTicks() const { return heartbeatTicks_.load(); }
    void setHeartbeatTicks(int ticks) { heartbeatTicks_.store(ticks); }

private:
    void body();
    // Waits for the round's length; returns early when stopped or when the pause changes.
    void waitRound(int ms);

    EngineHost& host_;
    Engine& engine_;
    const std::function<void()> keepAlive_;

    std::mutex lifecycleMutex_; // start and stop
    std::thread thread_;
    std::atomic<std::thread::id> threadId_{};
    std::atomic<bool> running_{true};
    std::atomic<bool> paused_{false};

    std::mutex wakeMutex_;
    std::condition_variable wake_;

    std::atomic<int> refreshCount_{0};
    std::atomic<int> keepAliveCount_{0};
    std::atomic<int> heartbeatTicks_{0};
    int audioAttempts_ = 0; // loop thread only
};

} // namespace korvel
