#include "korvel/protocol/wake_signal.h"

#include <cstdint>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace korvel {

WakeSignal::WakeSignal() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    // Like a thread that cannot start, a loop that cannot be woken is a system failure.
    if (fd_ < 0) throw std::system_error(errno, std::system_category(), "eventfd");
}

WakeSignal::~WakeSignal() {
    ::close(fd_);
}

void WakeSignal::notify() {
    const uint64_t one = 1;
    // A full counter (EAGAIN) is still readable, so the loop wakes anyway.
    [[maybe_unused]] const ssize_t n = ::write(fd_, &one, sizeof(one));
}

void WakeSignal::clear() {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(fd_, &count, sizeof(count));
}

} // namespace korvel
