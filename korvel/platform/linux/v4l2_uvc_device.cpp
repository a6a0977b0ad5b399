/*
 * Opens a USB video camera's V4L2 node and implements UvcDevice on it. FdControlIo turns ControlIo
 * calls into QUERYCTRL, G_CTRL, S_CTRL and S_EXT_CTRLS ioctls on the descriptor, and
 * StandardControls sits on top of it for the proc-amp, camera, power-line and pan/tilt requests.
 * The vendor extension unit is looked up in the USB descriptors read from sysfs at construction
 * and probed once with a GET_INFO request; its id is then cached under a mutex for xuGet and
 * xuSet. Formats come from nested enumeration of pixel formats, frame sizes and frame intervals,
 * with intervals converted to 100 ns units.
 */
#include "korvel/platform/linux/v4l2_uvc_device.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <linux/usb/video.h>
#include <linux/uvcvideo.h>
#include <linux/videodev2.h>
#include <mutex>
#include <unistd.h>

#include "korvel/log/log.h"
#include "korvel/platform/linux/uvc_descriptors.h"
#include "korvel/platform/linux/v4l2_controls.h"
#include "korvel/platform/linux/v4l2_units.h"
#include "korvel/platform/linux/video_node.h"
#include "korvel/base/wide_text.h"

namespace korvel::platform::linux_backend {

namespace fs = std::filesystem;

namespace {

// Each method returns 0 or the errno from ioctlRetry, which is the contract ControlIo states.
class FdControlIo final : public ControlIo {
public:
    explicit FdControlIo(int fd) : fd_(fd) {}

    int query(uint32_t id, ControlInfo& info) override {
        v4l2_queryctrl q{};
        q.id = id;
        if (const int error = ioctlRetry(fd_, VIDIOC_QUERYCTRL, &q)) return error;
        // A disabled control answers the query but cannot be used, so it is reported as EINVAL,
        // like a missing one, and StandardControls treats it as absent.
        if (q.flags & V4L2_CTRL_FLAG_DISABLED) return EINVAL;
        info = {q.minimum, q.maximum, q.step, q.default_value};
        return 0;
    }
    int get(uint32_t id, int32_t& value) override {
        v4l2_control c{};
        c.id = id;
        const int error = ioctlRetry(fd_, VIDIOC_G_CTRL, &c);
        value = c.value;
        return error;
    }
    int set(uint32_t id, int32_t value) override {
        v4l2_control c{};
        c.id = id;
        c.value = value;
        return ioctlRetry(fd_, VIDIOC_S_CTRL, &c);
    }
    int setTogether(const std::vector<std::pair<uint32_t, int32_t>>& values) override {
        // controls must stay alive until the ioctl returns, because request points into its
        // storage.
        std::vector<v4l2_ext_control> controls(values.size());
        for (size_t i = 0; i < values.size(); ++i) {
            controls[i].id = values[i].first;
            controls[i].value = values[i].second;
        }
        v4l2_ext_controls request{};
        // Writes the current values of the controls; all of them go to the driver in one call.
        request.which = V4L2_CTRL_WHICH_CUR_VAL;
        request.count = static_cast<uint32_t>(controls.size());
        request.controls = controls.data();
        return ioctlRetry(fd_, VIDIOC_S_EXT_CTRLS, &request);
    }

private:
    int fd_;
};

// A missing or unreadable file gives an empty vector, which readTopology treats as having no
// descriptors.
std::vector<uint8_t> readWholeFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class V4l2UvcDevice final : public UvcDevice {
public:
    // The member order lets io_ take the descriptor before controls_ binds a reference to io_.
    // readTopology runs only here, so topology_ is fixed for the object's lifetime.
    V4l2UvcDevice(int fd, fs::path sysRoot, VideoNode node)
        : fd_(fd), sysRoot_(std::move(sysRoot)), node_(std::move(node)), io_(fd), controls_(io_) {
        readTopology();
    }
    // The object owns the descriptor and closes it exactly once; copying is deleted so two objects
    // cannot close the same fd.
    ~V4l2UvcDevice() override { ::close(fd_); }
    V4l2UvcDevice(const V4l2UvcDevice&) = delete;
    V4l2UvcDevice& operator=(const V4l2UvcDevice&) = delete;

    // unitMutex_ is held for the whole search and probe, so concurrent first callers do not probe
    // twice. A found unit is kept, but a failed search is not remembered, so later calls search
    // again.
    bool initExtensionUnit() override {
        std::lock_guard<std::mutex> lock(unitMutex_);
        if (unitId_) return true;
        if (!topology_) {
            KLOGD("no usb descriptors for /dev/%s", node_.name.c_str());
            return false;
        }
        // Passes this node's USB interface number, or nullopt when the node has no USB
        // information.
        const auto unit = findExtensionUnit(*topology_, kCameraExtensionUnitGuid, interfaceNumber());
        if (!unit) {
            KLOGD("no camera extension unit on /dev/%s", node_.name.c_str());
            return false;
        }
        // Reach the unit once through the driver before trusting it.
        const uint8_t selector = firstSelector(*unit);
        uint8_t info = 0;
        // A zero selector is treated as nothing to probe, and such a unit is not used.
        if (selector == 0 || query(unit->unitId, selector, UVC_GET_INFO, &info, 1) != kOk) {
            KLOGD("extension unit %u on /dev/%s does not answer", unit->unitId, node_.name.c_str());
            return false;
        }
        unitId_ = unit->unitId;
        KLOGD("extension unit %u on /dev/%s", *unitId_, node_.name.c_str());
        return true;
    }

    // The transfer length is the whole XuBlock, read into the caller's block.
    int xuGet(uint8_t selector, XuBlock& block) override {
        const auto unit = extensionUnit();
        if (!unit) return kErrFailed;
        return query(*unit, selector, UVC_GET_CUR, block.data(), static_cast<uint16_t>(block.size()));
    }

    int xuSet(uint8_t selector, const XuBlock& block) override {
        const auto unit = extensionUnit();
        if (!unit) return kErrFailed;
        XuBlock copy = block; // the driver's request takes a writable buffer
        return query(*unit, selector, UVC_SET_CUR, copy.data(), static_cast<uint16_t>(copy.size()));
    }

    // Proc-amp support and the processing-unit node answer the same question here, as do camera
    // control and the camera-terminal node.
    bool hasVideoProcAmp() override { return hasProcessingUnit(); }
    bool hasCameraControl() override { return hasCameraTerminal(); }
    bool hasVideoProcNode() override { return hasProcessingUnit(); }
    bool hasCameraTerminalNode() override { return hasCameraTerminal(); }

    int procAmpGet(int property, int32_t& value, int32_t& flags) override {
        return controls_.get(procAmpMapping(property), value, flags);
    }
    int procAmpSet(int property, int32_t value, int32_t flags) override {
        return controls_.set(procAmpMapping(property), value, flags);
    }
    int procAmpRange(int property, ControlRange& range) override {
        return controls_.range(procAmpMapping(property), range);
    }
    int cameraControlGet(int property, int32_t& value, int32_t& flags) override {
        return controls_.get(cameraControlMapping(property), value, flags);
    }
    int cameraControlSet(int property, int32_t value, int32_t flags) override {
        return controls_.set(cameraControlMapping(property), value, flags);
    }
    int cameraControlRange(int property, ControlRange& range) override {
        return controls_.range(cameraControlMapping(property), range);
    }

    int powerLineFrequencyGet(int32_t& value) override { return controls_.powerLineFrequencyGet(value); }
    int powerLineFrequencySet(int32_t value) override { return controls_.powerLineFrequencySet(value); }
    int powerLineFrequencyRange(ControlRange& range) override {
        return controls_.powerLineFrequencyRange(range);
    }
    int panRelativeRange(ControlRange& range) override { return controls_.panRelativeRange(range); }
    int tiltRelativeRange(ControlRange& range) override { return controls_.tiltRelativeRange(range); }
    // Pan/tilt have no automatic mode here, so the flags carry nothing to pass on.
    int putPanTilt(int32_t pan, int32_t tilt, int32_t) override { return controls_.putPanTilt(pan, tilt); }

    // Enumeration ends at the first index the driver rejects, which is how V4L2 marks the end of a
    // list; any other error also ends it.
    std::vector<VideoFormat> videoFormats() override {
        std::vector<VideoFormat> formats;
        v4l2_fmtdesc desc{};
        desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        for (desc.index = 0; ioctlRetry(fd_, VIDIOC_ENUM_FMT, &desc) == 0; ++desc.index)
            appendSizes(desc.pixelformat, formats);
        return formats;
    }

    // Looks for an ALSA capture device under the same USB device directory; the names are
    // converted to wide strings for the seam.
    std::optional<AudioDeviceInfo> pairedAudio() override {
        const auto capture = findAlsaCapture(sysRoot_, node_.usbDeviceDir);
        if (!capture) return std::nullopt;
        return AudioDeviceInfo{utf8ToWide(capture->friendlyName), utf8ToWide(capture->alsaName())};
    }

private:
    // The unit id, located on first use. Transfers run on several threads (the link's loop, callers of
    // direct writes); the kernel serialises the requests themselves.
    std::optional<uint8_t> extensionUnit() {
        // initExtensionUnit takes and releases unitMutex_ itself; std::mutex is not recursive, so
        // the lock here is taken only after that call returns.
        if (!initExtensionUnit()) return std::nullopt;
        std::lock_guard<std::mutex> lock(unitMutex_);
        return unitId_;
    }

    // With nullopt, controlInterface accepts the first interface listed.
    std::optional<uint8_t> interfaceNumber() const {
        return node_.usb ? std::optional<uint8_t>(node_.usb->interfaceNumber) : std::nullopt;
    }

    // With no USB directory, or an empty descriptors file, topology_ stays empty and the
    // capability checks fall back to the driver's controls.
    void readTopology() {
        if (node_.usbDeviceDir.empty()) return;
        const auto bytes = readWholeFile(node_.usbDeviceDir / "descriptors");
        if (!bytes.empty()) topology_ = parseUvcDescriptors(bytes.data(), bytes.size());
    }

    const VideoControlInterfaceInfo* controlInterface() const {
        if (!topology_) return nullptr;
        const auto number = interfaceNumber();
        for (const auto& entry : topology_->interfaces) {
            // Without an interface number, the first listed interface is taken.
            if (!number || entry.interfaceNumber == *number) return &entry;
        }
        return nullptr;
    }

    // From the descriptors when they could be read, else from the controls the driver offers.
    bool hasProcessingUnit() {
        if (const auto* entry = controlInterface()) return entry->hasProcessingUnit;
        // Brightness or power-line frequency on the node is taken as a sign of a processing unit.
        return controls_.exists(V4L2_CID_BRIGHTNESS) || controls_.exists(V4L2_CID_POWER_LINE_FREQUENCY);
    }
    bool hasCameraTerminal() {
        if (const auto* entry = controlInterface()) return entry->hasCameraTerminal;
        // Auto exposure or absolute zoom on the node is taken as a sign of a camera terminal.
        return controls_.exists(V4L2_CID_EXPOSURE_AUTO) || controls_.exists(V4L2_CID_ZOOM_ABSOLUTE);
    }

    // Every extension-unit transfer goes through here; data must hold at least size bytes, because
    // the driver reads or writes that many. Failures are logged at debug level and mapped like the
    // standard controls.
    int query(uint8_t unit, uint8_t selector, uint8_t request, uint8_t* data, uint16_t size) {
        uvc_xu_control_query q{};
        q.unit = unit;
        q.selector = selector;
        q.query = request;
        q.size = size;
        q.data = data;
        const int error = ioctlRetry(fd_, UVCIOC_CTRL_QUERY, &q);
        if (error)
            KLOGD("extension unit request 0x%02x selector %u on /dev/%s: %s", request, selector,
                  node_.name.c_str(), std::strerror(error));
        return resultFromErrno(error);
    }

    void appendSizes(uint32_t fourcc, std::vector<VideoFormat>& formats) {
        v4l2_frmsizeenum size{};
        size.pixel_format = fourcc;
        // Discrete sizes come one per index. A stepwise or continuous entry is the only one V4L2
        // lists, so the loop stops after it.
        for (size.index = 0; ioctlRetry(fd_, VIDIOC_ENUM_FRAMESIZES, &size) == 0; ++size.index) {
            if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                appendFormat(fourcc, size.discrete.width, size.discrete.height, formats);
            } else {
                // Stepwise sizes: the largest stands for the range.
                appendFormat(fourcc, size.stepwise.max_width, size.stepwise.max_height, formats);
                break;
            }
        }
    }

    // Each size becomes one VideoFormat carrying the shortest and longest frame interval the
    // driver lists for it.
    void appendFormat(uint32_t fourcc, uint32_t width, uint32_t height, std::vector<VideoFormat>& formats) {
        std::vector<int64_t> intervals;
        v4l2_frmivalenum ival{};
        ival.pixel_format = fourcc;
        ival.width = width;
        ival.height = height;
        for (ival.index = 0; ioctlRetry(fd_, VIDIOC_ENUM_FRAMEINTERVALS, &ival) == 0; ++ival.index) {
            if (ival.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
                // Example: 1/30 s gives (10000000 + 15) / 30 = 333333 in 100 ns units.
                intervals.push_back(fractionTo100ns(ival.discrete.numerator, ival.discrete.denominator));
            } else {
                // For a stepwise or continuous interval only the two ends are kept, since only the
                // minimum and maximum are reported.
                intervals.push_back(
                    fractionTo100ns(ival.stepwise.min.numerator, ival.stepwise.min.denominator));
                intervals.push_back(
                    fractionTo100ns(ival.stepwise.max.numerator, ival.stepwise.max.denominator));
                break;
            }
        }
        VideoFormat format;
        format.fourcc = fourcc;
        format.width = static_cast<int32_t>(width);
        format.height = static_cast<int32_t>(height);
        // When the driver lists no interval, the interval fields stay as VideoFormat initialises
        // them.
        if (!intervals.empty()) {
            // The shortest interval corresponds to the highest frame rate.
            const auto [shortest, longest] = std::minmax_element(intervals.begin(), intervals.end());
            format.minFrameInterval = *shortest;
            format.maxFrameInterval = *longest;
        }
        formats.push_back(format);
    }

    int fd_;
    fs::path sysRoot_;
    VideoNode node_;
    FdControlIo io_;
    StandardControls controls_;
    // Empty when the descriptors could not be read or parsed.
    std::optional<UvcTopology> topology_;
    // Guards unitId_ and the extension-unit search.
    std::mutex unitMutex_;
    // Set once the extension unit has answered; nothing in this class clears it.
    std::optional<uint8_t> unitId_;
};

} // namespace

// The descriptor is handed to V4l2UvcDevice, which closes it.
std::unique_ptr<UvcDevice> openV4l2UvcDevice(const fs::path& sysRoot, const fs::path& devRoot,
                                             const VideoNode& node) {
    const fs::path nodePath = devRoot / node.name;
    const int fd = openVideoNode(nodePath, kLogError);
    if (fd < 0) {
        // openVideoNode has already logged a permission failure at error level and restored errno,
        // so only other errors are logged here.
        if (errno != EACCES && errno != EPERM)
            KLOGE("cannot open %s: %s", nodePath.c_str(), std::strerror(errno));
        return nullptr;
    }
    return std::make_unique<V4l2UvcDevice>(fd, sysRoot, node);
}

} // namespace korvel::platform::linux_backend
