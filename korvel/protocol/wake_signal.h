#pragma once
// Wakes a device's loop thread: anything that gives the loop work (a queued frame, a resend, a pause change,
// close) notifies it; the loop waits on fd() together with its socket.
namespace korvel {

class WakeSignal {
public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    void notify();
    // Readable while a notification is unconsumed.
    int fd() const { return fd_; }
    // Consumes the notifications given so far.
    void clear();

private:
    int fd_ = -1;
};

} // namespace korvel
