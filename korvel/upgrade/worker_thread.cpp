/*
 * Runs one function on a pthread created with a caller-chosen stack size, using a static
 * trampoline that calls the stored fn_. started_ is set only when pthread_create succeeds and is
 * cleared by join, so start refuses while a thread is unjoined and the destructor aborts if join
 * never happened.
 */
#include "korvel/upgrade/worker_thread.h"

#include <cstdlib>

namespace korvel {

WorkerThread::~WorkerThread() {
    // A thread left running would call into a destroyed task.
    if (started_) std::abort();
}

void* WorkerThread::trampoline(void* arg) {
    static_cast<WorkerThread*>(arg)->fn_();
    return nullptr;
}

bool WorkerThread::start(size_t stackSize, std::function<void()> fn) {
    if (started_) return false;
    fn_ = std::move(fn);
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_attr_setstacksize(&attr, stackSize);
    const int rc = pthread_create(&thread_, &attr, &WorkerThread::trampoline, this);
    pthread_attr_destroy(&attr);
    started_ = rc == 0;
    return started_;
}

void WorkerThread::join() {
    if (!started_) return;
    pthread_join(thread_, nullptr);
    started_ = false;
}

} // namespace korvel
