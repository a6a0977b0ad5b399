#include "korvelctl/interrupt.h"

#include <atomic>
#include <csignal>

namespace korvelctl {
namespace {

std::atomic<unsigned> gInterrupts{0};
std::atomic<bool> gTerminated{false};

extern "C" void onInterrupt(int signal) {
    if (signal == SIGTERM)
        gTerminated.store(true);
    else
        gInterrupts.fetch_add(1);
}

} // namespace

void installInterruptHandler() {
    // Interrupted system calls restart (the library's threads get no surprise); waits for the user's answer
    // poll with a short timeout and see a second Ctrl-C within it.
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool interrupted() {
    return gInterrupts.load() > 0 || gTerminated.load();
}

unsigned interruptCount() {
    return gInterrupts.load();
}

bool terminationRequested() {
    return gTerminated.load();
}

void clearInterrupts() {
    gInterrupts.store(0);
}

} // namespace korvelctl
