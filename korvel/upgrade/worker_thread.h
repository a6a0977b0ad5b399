#pragma once
// A joinable thread with a chosen stack size: the flows diff large images on the worker's own stack frames
// and the default stack of some platforms is too small for them.
#include <cstddef>
#include <functional>

#include <pthread.h>

namespace korvel {

inline constexpr size_t kUpgradeWorkerStackSize = 0xA00000;

class WorkerThread {
public:
    WorkerThread() = default;
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Runs fn on a new thread with the given stack size; false (and nothing runs) when the thread cannot be
    // made or one is already joinable.
    bool start(size_t stackSize, std::function<void()> fn);
    bool joinable() const { return started_; }
    void join();

private:
    static void* trampoline(void* arg);

    pthread_t thread_{};
    bool started_ = false;
    std::function<void()> fn_;
};

} // namespace korvel
