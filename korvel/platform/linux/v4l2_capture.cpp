/*
 * Captures frames from a V4L2 node into memory-mapped buffers and hands each filled buffer to a
 * callback on a thread of its own. The calls go in order. configure resolves the device path to a
 * node and stores the request. activate opens the node, sets the format and interval, and maps the
 * buffers. start queues the buffers, turns the stream on and launches the thread, and stop and
 * deactivate undo these steps in reverse. One mutex guards the public calls, while the frame
 * thread takes no lock and is stopped through an eventfd and an atomic flag.
 */
#include "korvel/platform/linux/v4l2_capture.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <linux/videodev2.h>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "korvel/log/log.h"
#include "korvel/platform/linux/sysfs_enum.h"
#include "korvel/platform/linux/v4l2_units.h"
#include "korvel/platform/linux/video_node.h"
#include "korvel/base/wide_text.h"

namespace korvel::platform::linux_backend {

namespace fs = std::filesystem;

namespace {

// This count is a request: the driver may grant a different count, and mapBuffers maps what it
// grants.
constexpr uint32_t kBufferCount = 4;

// Set on frame threads: control calls made from the frame callback must not wait for that very thread.
thread_local bool t_onFrameThread = false;

struct MappedBuffer {
    void* data = MAP_FAILED;
    size_t length = 0;
};

class V4l2Capture final : public VideoCapture {
public:
    V4l2Capture(fs::path sysRoot, fs::path devRoot)
        : sysRoot_(std::move(sysRoot)), devRoot_(std::move(devRoot)) {}
    ~V4l2Capture() override { deactivate(); }
    V4l2Capture(const V4l2Capture&) = delete;
    V4l2Capture& operator=(const V4l2Capture&) = delete;

    bool configure(const CaptureConfig& config) override {
        if (refuseOnFrameThread("configure")) return false;
        std::lock_guard<std::mutex> lock(mutex_);
        // Reconfiguring tears down any open node and running stream first, so the new settings
        // take effect on the next activate.
        deactivateLocked();
        const auto node = findVideoNodeByPath(sysRoot_, config.devicePath);
        if (!node) {
            KLOGE("capture: no video node for %s", wideToUtf8(config.devicePath).c_str());
            return false;
        }
        if (!config.onFrame || config.width <= 0 || config.height <= 0) {
            KLOGE("capture: incomplete configuration for %s", wideToUtf8(config.devicePath).c_str());
            return false;
        }
        config_ = config;
        nodePath_ = devRoot_ / node->name;
        configured_ = true;
        return true;
    }

    bool activate() override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (fd_ >= 0) return true;
        if (!configured_) {
            KLOGE("capture: activate without configuration");
            return false;
        }
        fd_ = openVideoNode(nodePath_, kLogError);
        if (fd_ < 0) {
            if (errno != EACCES && errno != EPERM)
                KLOGE("capture: cannot open %s: %s", nodePath_.c_str(), std::strerror(errno));
            return false;
        }
        // The format is set first, as a V4L2 node does not accept a format change once buffers are
        // allocated. Any failure closes the node and unmaps whatever was mapped.
        if (!setFormat() || !setInterval() || !mapBuffers()) {
            deactivateLocked();
            return false;
        }
        return true;
    }

    bool start() override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (fd_ < 0) {
            KLOGE("capture: start before activate");
            return false;
        }
        if (thread_.joinable()) return true;
        // Every buffer is queued before STREAMON so the driver has somewhere to write the first
        // frames.
        for (uint32_t i = 0; i < buffers_.size(); ++i) {
            if (!queueBuffer(i)) {
                streamOff(); // takes back the buffers queued so far
                return false;
            }
        }
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (!nodeCall(VIDIOC_STREAMON, "VIDIOC_STREAMON", &type)) {
            streamOff(); // takes back the queued buffers
            return false;
        }
        // The frame thread never reads this counter: poll sees the eventfd readable once
        // stopLocked writes to it.
        wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wakeFd_ < 0) {
            KLOGE("capture: eventfd: %s", std::strerror(errno));
            streamOff();
            return false;
        }
        // The thread starts last, once every resource it uses is in place.
        thread_ = std::thread([this] { run(); });
        return true;
    }

    void stop() override {
        if (refuseOnFrameThread("stop")) return;
        std::lock_guard<std::mutex> lock(mutex_);
        stopLocked();
    }

    void deactivate() override {
        if (refuseOnFrameThread("deactivate")) return;
        std::lock_guard<std::mutex> lock(mutex_);
        deactivateLocked();
    }

private:
    bool setFormat() {
        v4l2_format format{};
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        format.fmt.pix.width = static_cast<uint32_t>(config_.width);
        format.fmt.pix.height = static_cast<uint32_t>(config_.height);
        format.fmt.pix.pixelformat = config_.fourcc;
        format.fmt.pix.field = V4L2_FIELD_ANY;
        if (!nodeCall(VIDIOC_S_FMT, "VIDIOC_S_FMT", &format)) return false;
        // The driver answers with the nearest format it has; anything else is not what was asked for.
        if (format.fmt.pix.pixelformat != config_.fourcc ||
            format.fmt.pix.width != static_cast<uint32_t>(config_.width) ||
            format.fmt.pix.height != static_cast<uint32_t>(config_.height)) {
            KLOGE("capture: %s offers %ux%u instead of %dx%d in the requested format", nodePath_.c_str(),
                  format.fmt.pix.width, format.fmt.pix.height, config_.width, config_.height);
            return false;
        }
        return true;
    }

    // The interval is a wish: the driver picks its nearest, and a node without interval control keeps its
    // own.
    bool setInterval() {
        if (config_.frameInterval <= 0) return true;
        v4l2_streamparm parm{};
        parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        const Fraction interval = hundredNsToFraction(config_.frameInterval);
        parm.parm.capture.timeperframe.numerator = interval.numerator;
        parm.parm.capture.timeperframe.denominator = interval.denominator;
        // A refused interval only warns, and capture goes on at whatever rate the node keeps.
        if (const int error = ioctlRetry(fd_, VIDIOC_S_PARM, &parm))
            KLOGW("capture: VIDIOC_S_PARM on %s: %s", nodePath_.c_str(), std::strerror(error));
        return true;
    }

    bool mapBuffers() {
        v4l2_requestbuffers request{};
        request.count = kBufferCount;
        request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        request.memory = V4L2_MEMORY_MMAP;
        if (!nodeCall(VIDIOC_REQBUFS, "VIDIOC_REQBUFS", &request)) return false;
        // Set as soon as the driver holds buffers, so deactivateLocked releases them even when a
        // later step here fails.
        buffersRequested_ = true;
        if (request.count == 0) {
            KLOGE("capture: %s gave no buffers", nodePath_.c_str());
            return false;
        }
        for (uint32_t i = 0; i < request.count; ++i) {
            v4l2_buffer buffer = mmapBuffer(i);
            // QUERYBUF fills in each buffer's length and its mmap offset.
            if (!nodeCall(VIDIOC_QUERYBUF, "VIDIOC_QUERYBUF", &buffer)) return false;
            MappedBuffer mapped;
            mapped.length = buffer.length;
            mapped.data =
                ::mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, buffer.m.offset);
            if (mapped.data == MAP_FAILED) {
                KLOGE("capture: mmap on %s: %s", nodePath_.c_str(), std::strerror(errno));
                return false;
            }
            buffers_.push_back(mapped);
        }
        return true;
    }

    bool queueBuffer(uint32_t index) {
        v4l2_buffer buffer = mmapBuffer(index);
        return nodeCall(VIDIOC_QBUF, "VIDIOC_QBUF", &buffer);
    }

    static v4l2_buffer mmapBuffer(uint32_t index) {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = index;
        return buffer;
    }

    // One request to the node; a failure is logged under the request's name.
    bool nodeCall(unsigned long request, const char* name, void* arg) {
        if (const int error = ioctlRetry(fd_, request, arg)) {
            KLOGE("capture: %s on %s: %s", name, nodePath_.c_str(), std::strerror(error));
            return false;
        }
        return true;
    }

    void streamOff() {
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // STREAMOFF also takes back every queued buffer; its result is ignored.
        ioctlRetry(fd_, VIDIOC_STREAMOFF, &type);
    }

    // The frame thread: waits for a filled buffer or the stop signal, hands the frame over, gives the buffer
    // back.
    void run() {
        t_onFrameThread = true;
        // The node becomes readable when a buffer is filled, and the eventfd when stopLocked
        // writes to it.
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        while (!stopping_.load()) {
            // A timeout of -1 waits without limit, and an interruption by a signal just polls
            // again.
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                KLOGE("capture: poll: %s", std::strerror(errno));
                return;
            }
            // A stop request wins over a frame that arrived at the same moment.
            if (fds[1].revents || stopping_.load()) return;
            // Index 0 is only a starting value; DQBUF fills in the index of the buffer it returns.
            v4l2_buffer buffer = mmapBuffer(0);
            const int error = ioctlRetry(fd_, VIDIOC_DQBUF, &buffer);
            // Nothing ready is normal after a spurious wake-up, but not when the node reports an error.
            if (error == EAGAIN && !(fds[0].revents & POLLERR)) continue;
            if (error) {
                KLOGE("capture: VIDIOC_DQBUF on %s: %s", nodePath_.c_str(), std::strerror(error));
                return;
            }
            // A buffer the driver marks as damaged is dropped; the stream goes on with the next one.
            if (!(buffer.flags & V4L2_BUF_FLAG_ERROR) && buffer.index < buffers_.size()) {
                const MappedBuffer& mapped = buffers_[buffer.index];
                // bytesused is clamped so the size handed over never exceeds the mapping. The
                // pointer is good only during the call, because the buffer is queued again right
                // after and the driver refills it.
                const size_t size = std::min<size_t>(buffer.bytesused, mapped.length);
                config_.onFrame(static_cast<const uint8_t*>(mapped.data), size);
            }
            // Returning ends the thread; stopLocked still joins it later.
            if (ioctlRetry(fd_, VIDIOC_QBUF, &buffer) != 0) {
                KLOGE("capture: VIDIOC_QBUF on %s failed; frames stop", nodePath_.c_str());
                return;
            }
        }
    }

    static bool refuseOnFrameThread(const char* call) {
        if (t_onFrameThread) KLOGE("capture: %s called from the frame callback; ignored", call);
        return t_onFrameThread;
    }

    void stopLocked() {
        if (!thread_.joinable()) return;
        // The flag is set before the write, so the thread sees it whichever check wakes it first.
        stopping_.store(true);
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
        thread_.join();
        // The flag is cleared after the join so that a later start runs its loop.
        stopping_.store(false);
        ::close(wakeFd_);
        wakeFd_ = -1;
        // The stream goes off only once the thread is gone, so no DQBUF runs against it.
        streamOff();
    }

    void deactivateLocked() {
        stopLocked();
        for (const auto& mapped : buffers_)
            ::munmap(mapped.data, mapped.length);
        buffers_.clear();
        if (fd_ >= 0) {
            if (buffersRequested_) {
                // A REQBUFS with count 0 frees the driver's buffers, which needs the mappings to
                // be gone first.
                v4l2_requestbuffers release{};
                release.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
                release.memory = V4L2_MEMORY_MMAP;
                ioctlRetry(fd_, VIDIOC_REQBUFS, &release);
            }
            ::close(fd_);
            fd_ = -1;
        }
        buffersRequested_ = false;
    }

    const fs::path sysRoot_;
    const fs::path devRoot_;
    std::mutex mutex_;
    CaptureConfig config_;
    bool configured_ = false;
    fs::path nodePath_;
    int fd_ = -1;
    int wakeFd_ = -1;
    bool buffersRequested_ = false;
    std::vector<MappedBuffer> buffers_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
};

} // namespace

std::unique_ptr<VideoCapture> makeV4l2Capture(fs::path sysRoot, fs::path devRoot) {
    return std::make_unique<V4l2Capture>(std::move(sysRoot), std::move(devRoot));
}

} // namespace korvel::platform::linux_backend
