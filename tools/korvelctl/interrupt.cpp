#include "korvelctl/interrupt.h"

#include <atomic>
#include <csignal>

namespace korvelctl {
namespace {

std::atomic<bool> gInterrupted{false};

extern "C" void onInterrupt(int) {
    gInterrupted.store(true);
}

} // namespace

void installInterruptHandler() {
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
}

bool interrupted() {
    return gInterrupted.load();
}

} // namespace korvelctl
