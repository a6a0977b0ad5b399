/*
 * Simulates the UVC gadget device that ferry opens, serving both sides under one mutex and one
 * condition variable. Host-side calls post V4L2 events that ferry has subscribed to; a control
 * transfer then blocks until ferry answers through UVCIOC_SEND_RESPONSE or five seconds pass. The
 * device side is a table of static seams installed with ferry_set_gadget_ops; each seam finds the
 * single live gadget through a process-wide pointer and accepts only the fixed descriptor. Output
 * buffers move from Owned to Queued through QBUF, to Done when the host sink takes them, and back
 * to Owned through DQBUF; poll reports pending events and finished buffers.
 */
#include "sim/ferry_sim_gadget.h"

#include <fcntl.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "ferry/seams.h"

namespace camsim {
namespace {

// The one descriptor seamOpen hands out; every other descriptor fails with EBADF.
constexpr int kFd = 0x7E57; // no real descriptor: every call on it comes back here
// REQBUFS grants at most this many buffers, whatever count is asked for.
constexpr size_t kMaxBuffers = 4;
// How long a host control transfer waits for ferry's answer (a USB host gives up after a few seconds).
constexpr auto kControlTimeout = std::chrono::seconds(5);
// ferry's waits are bounded by its own time-outs; the gadget wakes it at least this often.
constexpr auto kMaxPollWait = std::chrono::milliseconds(20);

// The gadget the seams act on: set by the constructor and cleared by the destructor.
std::atomic<FerrySimGadget*> g_current{nullptr};

int fail(int err) {
    errno = err;
    return -1;
}

} // namespace

FerrySimGadget::FerrySimGadget() {
    FerrySimGadget* expected = nullptr;
    // Creating a second gadget while one exists aborts the process.
    if (!g_current.compare_exchange_strong(expected, this)) std::abort(); // ferry has one device per process
    // The table is static, so the pointer ferry keeps stays valid after the constructor returns.
    static const ferry_gadget_ops ops = {seamOpen, seamClose, seamIoctl, seamPoll, seamMmap, seamMunmap};
    ferry_set_gadget_ops(&ops);
}

FerrySimGadget::~FerrySimGadget() {
    // The seams are removed before the pointer is cleared.
    ferry_set_gadget_ops(nullptr);
    g_current.store(nullptr);
}

FerrySimGadget* FerrySimGadget::current() {
    return g_current.load();
}

// ---- host side ----

int FerrySimGadget::control(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                            uint16_t length, std::vector<uint8_t>& data) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Only one control transfer runs at a time, and later callers wait for it to finish. When the
    // device is not open, the transfer fails without posting anything.
    changed_.wait(lock, [&] { return !controlBusy_; });
    if (!open_) return -1;
    controlBusy_ = true;
    usb_ctrlrequest setup{};
    setup.bRequestType = requestType;
    setup.bRequest = request;
    setup.wValue = value;
    setup.wIndex = index;
    setup.wLength = length;
    // The response is cleared and awaitingResponse_ is set before the setup event is posted, so
    // ferry's answer is accepted only during this transfer and only once.
    response_.reset();
    awaitingResponse_ = true;
    postLocked(UVC_EVENT_SETUP, &setup, sizeof setup);
    // Closing the device also ends the wait, but the transfer counts as answered only when a
    // response is actually present.
    const bool answered = changed_.wait_for(lock, kControlTimeout, [&] {
        return response_.has_value() || !open_;
    }) && response_.has_value();
    awaitingResponse_ = false;
    int result = -1;
    // A negative response length fails the transfer. The answer length is the smallest of ferry's
    // length, the host's wLength and the response buffer; for example, if ferry answers 60 bytes
    // and the host asked for 34, 34 bytes are used.
    if (answered && response_->length >= 0) {
        const size_t answerLen =
            std::min<size_t>({static_cast<size_t>(response_->length), length, sizeof response_->data});
        if (requestType & USB_DIR_IN) {
            data.assign(response_->data, response_->data + answerLen);
        } else {
            // The driver passes on what arrived in the data stage, up to what ferry said it takes.
            uvc_request_data stage{};
            // The data stage carries at most answerLen bytes and at most what the caller supplied.
            stage.length = static_cast<int32_t>(std::min(answerLen, data.size()));
            std::copy_n(data.begin(), stage.length, stage.data);
            bool lost = false;
            // Data stages are first let through, then lost; for example, loseDataStages(1, 2)
            // posts the next OUT data stage, drops the two after it, and posts later ones again.
            if (passDataStages_ > 0) {
                --passDataStages_;
            } else if (loseDataStages_ > 0) {
                --loseDataStages_;
                lost = true;
            }
            if (!lost) postLocked(UVC_EVENT_DATA, &stage, sizeof stage);
        }
        result = 0;
    }
    // Reached on every path after the busy flag was set, waking the next waiting control caller.
    controlBusy_ = false;
    changed_.notify_all();
    return result;
}

void FerrySimGadget::streamOn(std::function<bool(const uint8_t*, size_t)> sink) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The sink is stored before the event is posted, so delivery can begin as soon as ferry
    // streams.
    sink_ = std::move(sink);
    hostStreaming_ = true;
    postLocked(UVC_EVENT_STREAMON, nullptr, 0);
}

void FerrySimGadget::streamOff() {
    std::lock_guard<std::mutex> lock(mutex_);
    hostStreaming_ = false;
    // Without a sink deliverLocked stops, and buffers already queued stay queued.
    sink_ = nullptr;
    postLocked(UVC_EVENT_STREAMOFF, nullptr, 0);
}

void FerrySimGadget::connect() {
    std::lock_guard<std::mutex> lock(mutex_);
    postLocked(UVC_EVENT_CONNECT, nullptr, 0);
}

void FerrySimGadget::injectEvent(uint32_t type, const void* payload, size_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    postLocked(type, payload, size);
}

// Unsubscribed events are dropped silently, so the sequence numbers only queued events; a payload
// is cut to the size of the event's data union.
void FerrySimGadget::postLocked(uint32_t type, const void* payload, size_t size) {
    // The driver queues only subscribed events.
    if (std::find(subscribed_.begin(), subscribed_.end(), type) == subscribed_.end()) return;
    v4l2_event event{};
    event.type = type;
    event.sequence = eventSequence_++;
    if (payload) std::memcpy(event.u.data, payload, std::min(size, sizeof event.u.data));
    events_.push_back(event);
    changed_.notify_all();
}

// ---- observations and knobs ----

bool FerrySimGadget::opened() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return open_;
}

std::vector<uint32_t> FerrySimGadget::subscriptions() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return subscribed_;
}

std::optional<v4l2_pix_format> FerrySimGadget::format() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return format_;
}

bool FerrySimGadget::streaming() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return deviceStreaming_;
}

size_t FerrySimGadget::mappedBuffers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<size_t>(
        std::count_if(buffers_.begin(), buffers_.end(), [](const Buffer& b) { return b.mapped; }));
}

size_t FerrySimGadget::framesSent() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return framesSent_;
}

void FerrySimGadget::refuseOpens(int n) {
    std::lock_guard<std::mutex> lock(mutex_);
    refuseOpens_ = n;
}

void FerrySimGadget::loseDataStages(int after, int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    passDataStages_ = after;
    loseDataStages_ = count;
}

void FerrySimGadget::setOutputCapable(bool capable) {
    std::lock_guard<std::mutex> lock(mutex_);
    outputCapable_ = capable;
}

// ---- the device side: ferry's calls ----

int FerrySimGadget::seamOpen(const char* path, int flags) {
    FerrySimGadget* self = current();
    // Only /dev/video0 opened read-write succeeds.
    if (!self || std::string_view(path) != "/dev/video0") return fail(ENOENT);
    if ((flags & O_ACCMODE) != O_RDWR) return fail(EACCES);
    std::lock_guard<std::mutex> lock(self->mutex_);
    // Refused opens are counted before the busy check and fail with ENODEV.
    if (self->refuseOpens_ > 0) {
        --self->refuseOpens_;
        return fail(ENODEV);
    }
    if (self->open_) return fail(EBUSY);
    self->open_ = true;
    // Each open starts with no subscriptions and no events, so ferry must subscribe again after
    // reopening.
    self->subscribed_.clear();
    self->events_.clear();
    return kFd;
}

int FerrySimGadget::seamClose(int fd) {
    FerrySimGadget* self = current();
    if (!self || fd != kFd) return fail(EBADF);
    std::lock_guard<std::mutex> lock(self->mutex_);
    if (!self->open_) return fail(EBADF);
    // Closing stops streaming, frees all buffers and wakes any waiting control transfer, which
    // then fails.
    self->open_ = false;
    self->deviceStreaming_ = false;
    self->buffers_.clear();
    self->queued_.clear();
    self->done_.clear();
    self->changed_.notify_all();
    return 0;
}

int FerrySimGadget::seamIoctl(int fd, unsigned long request, void* arg) {
    FerrySimGadget* self = current();
    if (!self || fd != kFd) return fail(EBADF);
    std::lock_guard<std::mutex> lock(self->mutex_);
    if (!self->open_) return fail(EBADF);
    return self->ioctlLocked(request, arg);
}

int FerrySimGadget::ioctlLocked(unsigned long request, void* arg) {
    switch (request) {
    case VIDIOC_QUERYCAP: {
        auto* cap = static_cast<v4l2_capability*>(arg);
        *cap = {};
        // The copied lengths include the terminating zero.
        std::memcpy(cap->driver, "g_uvc", 6);
        std::memcpy(cap->card, "simulated gadget", 17);
        // Reports output or capture depending on outputCapable_; streaming is always reported.
        const uint32_t caps =
            (outputCapable_ ? V4L2_CAP_VIDEO_OUTPUT : V4L2_CAP_VIDEO_CAPTURE) | V4L2_CAP_STREAMING;
        cap->capabilities = caps | V4L2_CAP_DEVICE_CAPS;
        cap->device_caps = caps;
        return 0;
    }
    case VIDIOC_SUBSCRIBE_EVENT: {
        const auto* sub = static_cast<const v4l2_event_subscription*>(arg);
        // Only types in the UVC event range are accepted; subscribing twice adds a duplicate
        // entry, which postLocked's search tolerates.
        if (sub->type < UVC_EVENT_FIRST || sub->type > UVC_EVENT_LAST) return fail(EINVAL);
        subscribed_.push_back(sub->type);
        return 0;
    }
    case VIDIOC_DQEVENT: {
        // Fails with ENOENT when nothing waits; pending is set to the number of events that
        // remain.
        if (events_.empty()) return fail(ENOENT);
        auto* event = static_cast<v4l2_event*>(arg);
        *event = events_.front();
        events_.pop_front();
        event->pending = static_cast<uint32_t>(events_.size());
        return 0;
    }
    case UVCIOC_SEND_RESPONSE: {
        // A response is accepted only while a control transfer waits for one that has not arrived
        // yet; otherwise it fails with EINVAL.
        if (!awaitingResponse_ || response_) return fail(EINVAL);
        response_ = *static_cast<const uvc_request_data*>(arg);
        changed_.notify_all();
        return 0;
    }
    case VIDIOC_S_FMT: {
        auto* fmt = static_cast<v4l2_format*>(arg);
        // Only the output type is accepted, and the format cannot change while streaming.
        if (fmt->type != V4L2_BUF_TYPE_VIDEO_OUTPUT) return fail(EINVAL);
        if (deviceStreaming_) return fail(EBUSY);
        format_ = fmt->fmt.pix;
        return 0;
    }
    case VIDIOC_REQBUFS: {
        auto* rb = static_cast<v4l2_requestbuffers*>(arg);
        // Refused while streaming or while any buffer is mapped. Reallocation empties both queues,
        // gives each buffer kBufferSize zero bytes and writes back the granted count; for example,
        // asking for 8 gives 4.
        if (rb->type != V4L2_BUF_TYPE_VIDEO_OUTPUT || rb->memory != V4L2_MEMORY_MMAP) return fail(EINVAL);
        if (deviceStreaming_) return fail(EBUSY);
        for (const Buffer& b : buffers_)
            if (b.mapped) return fail(EBUSY);
        queued_.clear();
        done_.clear();
        buffers_.resize(std::min<size_t>(rb->count, kMaxBuffers));
        for (Buffer& b : buffers_) {
            b.bytes.assign(kBufferSize, 0);
            b.state = BufferState::Owned;
        }
        rb->count = static_cast<uint32_t>(buffers_.size());
        return 0;
    }
    case VIDIOC_QUERYBUF: {
        auto* buf = static_cast<v4l2_buffer*>(arg);
        if (buf->type != V4L2_BUF_TYPE_VIDEO_OUTPUT || buf->index >= buffers_.size()) return fail(EINVAL);
        buf->length = kBufferSize;
        // Offsets are the index times kBufferSize; seamMmap divides by the same size to find the
        // buffer.
        buf->m.offset = static_cast<uint32_t>(buf->index * kBufferSize);
        return 0;
    }
    case VIDIOC_QBUF: {
        auto* buf = static_cast<v4l2_buffer*>(arg);
        if (buf->type != V4L2_BUF_TYPE_VIDEO_OUTPUT || buf->index >= buffers_.size()) return fail(EINVAL);
        Buffer& b = buffers_[buf->index];
        // Only an Owned buffer may be queued, and bytesused may not exceed the buffer.
        if (b.state != BufferState::Owned || buf->bytesused > kBufferSize) return fail(EINVAL);
        b.state = BufferState::Queued;
        b.bytesUsed = buf->bytesused;
        queued_.push_back(buf->index);
        // Delivery is tried at once, so a frame may already reach the host inside QBUF.
        deliverLocked();
        return 0;
    }
    case VIDIOC_DQBUF: {
        auto* buf = static_cast<v4l2_buffer*>(arg);
        if (buf->type != V4L2_BUF_TYPE_VIDEO_OUTPUT) return fail(EINVAL);
        deliverLocked();
        // Fails with EAGAIN when no buffer has finished; a returned buffer is Owned by ferry
        // again.
        if (done_.empty()) return fail(EAGAIN);
        const uint32_t index = done_.front();
        done_.pop_front();
        buffers_[index].state = BufferState::Owned;
        buf->index = index;
        buf->bytesused = buffers_[index].bytesUsed;
        buf->length = kBufferSize;
        return 0;
    }
    case VIDIOC_STREAMON:
        // STREAMON needs allocated buffers; delivery starts at once if the host streams.
        if (*static_cast<const int*>(arg) != V4L2_BUF_TYPE_VIDEO_OUTPUT || buffers_.empty())
            return fail(EINVAL);
        deviceStreaming_ = true;
        deliverLocked();
        return 0;
    case VIDIOC_STREAMOFF:
        if (*static_cast<const int*>(arg) != V4L2_BUF_TYPE_VIDEO_OUTPUT) return fail(EINVAL);
        // Every buffer returns to Owned, and queued and finished ones are forgotten.
        deviceStreaming_ = false;
        queued_.clear();
        done_.clear();
        for (Buffer& b : buffers_)
            b.state = BufferState::Owned;
        return 0;
    default:
        return fail(ENOTTY);
    }
}

// Frames leave in queue order while both ends stream and the host takes them.
void FerrySimGadget::deliverLocked() {
    // Stops at the first frame the sink refuses; that buffer stays at the front for the next
    // attempt. Each delivered frame is counted.
    while (deviceStreaming_ && hostStreaming_ && sink_ && !queued_.empty()) {
        Buffer& b = buffers_[queued_.front()];
        if (!sink_(b.bytes.data(), b.bytesUsed)) break;
        b.state = BufferState::Done;
        done_.push_back(queued_.front());
        queued_.pop_front();
        ++framesSent_;
    }
    // Wakes poll waiters when finished buffers are ready.
    if (!done_.empty()) changed_.notify_all();
}

// Only POLLPRI (pending events) and POLLOUT (finished buffers) are ever reported.
short FerrySimGadget::readinessLocked(short wanted) const {
    short ready = 0;
    if ((wanted & POLLPRI) && !events_.empty()) ready |= POLLPRI;
    if ((wanted & POLLOUT) && !done_.empty()) ready |= POLLOUT;
    return ready;
}

int FerrySimGadget::seamPoll(pollfd* fds, nfds_t count, int timeoutMs) {
    FerrySimGadget* self = current();
    // Only a single descriptor, the gadget's, is accepted.
    if (!self || count != 1 || fds[0].fd != kFd) return fail(EINVAL);
    std::unique_lock<std::mutex> lock(self->mutex_);
    self->deliverLocked();
    const auto wait =
        std::min<std::chrono::milliseconds>(std::chrono::milliseconds(std::max(timeoutMs, 0)), kMaxPollWait);
    self->changed_.wait_for(lock, wait,
                            [&] { return self->readinessLocked(fds[0].events) != 0 || !self->open_; });
    // Delivery is tried again after the wait, because the host may have started streaming
    // meanwhile.
    self->deliverLocked();
    // A closed device reports POLLERR.
    fds[0].revents = self->open_ ? self->readinessLocked(fds[0].events) : POLLERR;
    return fds[0].revents ? 1 : 0;
}

void* FerrySimGadget::seamMmap(size_t length, int fd, off_t offset) {
    FerrySimGadget* self = current();
    if (!self || fd != kFd || offset < 0) return MAP_FAILED;
    std::lock_guard<std::mutex> lock(self->mutex_);
    const size_t index = static_cast<size_t>(offset) / kBufferSize;
    // The offset must be one that QUERYBUF handed out, and the length at most one buffer. The
    // buffer's own storage is returned, so ferry writes directly into the bytes delivered to the
    // host.
    if (static_cast<size_t>(offset) % kBufferSize != 0 || index >= self->buffers_.size() ||
        length > kBufferSize)
        return MAP_FAILED;
    self->buffers_[index].mapped = true;
    return self->buffers_[index].bytes.data();
}

int FerrySimGadget::seamMunmap(void* addr, size_t length) {
    FerrySimGadget* self = current();
    if (!self) return fail(EINVAL);
    std::lock_guard<std::mutex> lock(self->mutex_);
    for (Buffer& b : self->buffers_) {
        // Matches the buffer by address; unmapping every buffer lets REQBUFS run again.
        if (b.bytes.data() == addr && length <= kBufferSize && b.mapped) {
            b.mapped = false;
            return 0;
        }
    }
    return fail(EINVAL);
}

} // namespace camsim
