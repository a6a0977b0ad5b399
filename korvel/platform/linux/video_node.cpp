/*
 * Opens V4L2 device nodes and decides which of them are video-capture devices. ioctlRetry is the
 * shared ioctl wrapper, returning 0 or an errno. openVideoNode opens a node for streaming and logs
 * denied access. makeCaptureProbe returns a callable that queries a node's capabilities once per
 * node name and sysfs inode, then remembers the answer.
 */
#include "korvel/platform/linux/video_node.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "korvel/log/log.h"

namespace korvel::platform::linux_backend {

namespace fs = std::filesystem;

// Calls interrupted by a signal are retried, so callers never get EINTR.
int ioctlRetry(int fd, unsigned long request, void* arg) {
    int rc;
    do {
        rc = ::ioctl(fd, request, arg);
    } while (rc == -1 && errno == EINTR);
    return rc == -1 ? errno : 0;
}

namespace {

bool isPermissionError(int error) {
    return error == EACCES || error == EPERM;
}

void logPermissionDenied(const fs::path& node, int level) {
    logPrint(level,
             "cannot open %s: permission denied; install packaging/udev/70-korvel-cameras.rules (see README) "
             "or add this user to the video group",
             node.c_str());
}

// True or false when the node answered; otherwise null with `error` set.
std::optional<bool> queryCaptures(const fs::path& nodePath, int& error) {
    const int fd = ::open(nodePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return std::nullopt;
    }
    v4l2_capability caps{};
    error = ioctlRetry(fd, VIDIOC_QUERYCAP, &caps);
    ::close(fd);
    if (error) return std::nullopt;
    // When V4L2_CAP_DEVICE_CAPS is set, device_caps describes this node alone, while capabilities
    // covers the whole device.
    const uint32_t nodeCaps =
        (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
    // Both bits are required: the node must capture video and support streaming I/O.
    return (nodeCaps & V4L2_CAP_VIDEO_CAPTURE) && (nodeCaps & V4L2_CAP_STREAMING);
}

class CachedCaptureProbe {
public:
    CachedCaptureProbe(fs::path sysRoot, fs::path devRoot)
        : sysRoot_(std::move(sysRoot)), devRoot_(std::move(devRoot)) {}

    std::optional<bool> operator()(const VideoNode& node) {
        struct stat st {};
        // The sysfs inode changes when a node is removed and created again, so a replugged camera
        // that reuses the name is queried afresh.
        if (::stat((sysRoot_ / "class" / "video4linux" / node.name).c_str(), &st) != 0) return std::nullopt;
        const Key key{node.name, st.st_ino};
        std::lock_guard<std::mutex> lock(mutex_);
        if (auto it = answers_.find(key); it != answers_.end()) return it->second;
        const fs::path nodePath = devRoot_ / node.name;
        int error = 0;
        const std::optional<bool> answer = queryCaptures(nodePath, error);
        // Only definite answers are cached; other errors return nullopt, and the node is queried
        // again on the next call.
        if (answer)
            answers_[key] = *answer;
        else if (error == ENOENT)
            return false; // no /dev file (yet): nothing could open it, so it is not listed; asked again later
        else if (isPermissionError(error) && warned_.insert(key).second)
            logPermissionDenied(nodePath, kLogWarning); // once per node: the listing runs every second
        return answer;
    }

private:
    using Key = std::pair<std::string, ino_t>;
    fs::path sysRoot_;
    fs::path devRoot_;
    std::mutex mutex_;
    std::map<Key, bool> answers_;
    std::set<Key> warned_;
};

} // namespace

int openVideoNode(const fs::path& node, int permissionLogLevel) {
    const int fd = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    // errno is saved and restored around the log call because callers read errno after a failed
    // open.
    if (fd < 0 && isPermissionError(errno)) {
        const int error = errno;
        logPermissionDenied(node, permissionLogLevel);
        errno = error;
    }
    return fd;
}

CaptureProbe makeCaptureProbe(fs::path sysRoot, fs::path devRoot) {
    auto probe = std::make_shared<CachedCaptureProbe>(std::move(sysRoot), std::move(devRoot));
    // The shared_ptr gives all copies of the returned callable one cache and one mutex.
    return [probe](const VideoNode& node) { return (*probe)(node); };
}

} // namespace korvel::platform::linux_backend
