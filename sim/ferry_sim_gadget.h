#pragma once
// Stands where the kernel's UVC function driver would be when ferry's code runs in this process. ferry opens
// "/dev/video0", subscribes to events, answers setup requests, maps and queues its output buffers through its
// gadget seam, and this object plays the driver's side of each call. The host side drives it as a USB host
// would over the wire: control transfers, and starting or stopping the stream.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include <poll.h>
#include <sys/types.h>

#include <linux/usb/ch9.h>
#include <linux/usb/g_uvc.h>
#include <linux/videodev2.h>

namespace camsim {

class FerrySimGadget {
public:
    // Installs itself as ferry's gadget device; only one can exist at a time.
    FerrySimGadget();
    // Restores the kernel's device calls.
    ~FerrySimGadget();
    FerrySimGadget(const FerrySimGadget&) = delete;
    FerrySimGadget& operator=(const FerrySimGadget&) = delete;

    // Size of each output buffer: the largest frame of the format ferry sets.
    static constexpr size_t kBufferSize = 1843200;

    // ---- host side ----
    // One control transfer. IN transfers (bit 7 of requestType) replace `data` with ferry's answer, cut to
    // wLength; OUT transfers send `data` in the data stage. 0, or -1 when ferry stalls the request, does not
    // answer within the transfer time-out, or has not opened the device.
    int control(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index, uint16_t length,
                std::vector<uint8_t>& data);
    // The host starts its stream (a stream-on event for ferry); every frame ferry queues goes to `sink`,
    // which returns false while the host cannot take one more (the frame then waits in its buffer).
    void streamOn(std::function<bool(const uint8_t*, size_t)> sink);
    // The host stops it (a stream-off event); frames are no longer taken.
    void streamOff();
    // A bus reset: the connect event.
    void connect();
    // An event as the driver would queue it, for odd cases (the payload is copied into the event's data).
    void injectEvent(uint32_t type, const void* payload, size_t size);

    // ---- what ferry did ----
    bool opened() const;
    std::vector<uint32_t> subscriptions() const;
    std::optional<v4l2_pix_format> format() const;
    // ferry's own stream state (between its STREAMON and STREAMOFF).
    bool streaming() const;
    size_t mappedBuffers() const;
    // Frames handed to the host since construction.
    size_t framesSent() const;

    // ---- knobs ----
    // The next n opens fail.
    void refuseOpens(int n);
    // A device without video output (a capture node in the gadget's place).
    void setOutputCapable(bool capable);
    // Of the next OUT transfers, `after` go through, then the data stages of `count` are lost on the wire
    // although the host's transfers succeeded.
    void loseDataStages(int after, int count);

private:
    enum class BufferState { Owned, Queued, Done };
    struct Buffer {
        std::vector<uint8_t> bytes;
        BufferState state = BufferState::Owned;
        uint32_t bytesUsed = 0;
        bool mapped = false;
    };

    static FerrySimGadget* current();
    // The gadget seam, one static function per call.
    static int seamOpen(const char* path, int flags);
    static int seamClose(int fd);
    static int seamIoctl(int fd, unsigned long request, void* arg);
    static int seamPoll(pollfd* fds, nfds_t count, int timeoutMs);
    static void* seamMmap(size_t length, int fd, off_t offset);
    static int seamMunmap(void* addr, size_t length);

    int ioctlLocked(unsigned long request, void* arg);
    void postLocked(uint32_t type, const void* payload, size_t size);
    void deliverLocked();
    short readinessLocked(short wanted) const;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    bool outputCapable_ = true;
    int refuseOpens_ = 0;
    int passDataStages_ = 0;
    int loseDataStages_ = 0;
    std::vector<uint32_t> subscribed_;
    std::deque<v4l2_event> events_;
    uint32_t eventSequence_ = 0;
    // The control transfer in flight (one at a time, as on endpoint 0).
    bool controlBusy_ = false;
    bool awaitingResponse_ = false;
    std::optional<uvc_request_data> response_;
    std::vector<Buffer> buffers_;
    std::deque<uint32_t> queued_;
    std::deque<uint32_t> done_;
    bool deviceStreaming_ = false;
    bool hostStreaming_ = false;
    std::function<bool(const uint8_t*, size_t)> sink_;
    std::optional<v4l2_pix_format> format_;
    size_t framesSent_ = 0;
};

} // namespace camsim
