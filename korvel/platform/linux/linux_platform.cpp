/*
 * Puts together the Linux Platform: video devices come from sysfs and V4L2 under two roots given
 * at construction, and portable devices come from the libusb functions. One capture probe, built
 * from the same roots, lives as long as the object and is reused on every listing. A device path
 * handed out by videoDevices is what openUvc and the capture's configure take back. Both resolve
 * that path to a node afresh, so a path whose node now belongs to another device yields nothing.
 */
#include "korvel/platform/linux/linux_platform.h"

#include "korvel/platform/linux/libusb_ptp.h"

#include "korvel/base/wide_text.h"
#include "korvel/platform/linux/sysfs_enum.h"
#include "korvel/platform/linux/v4l2_capture.h"
#include "korvel/platform/linux/v4l2_uvc_device.h"
#include "korvel/platform/linux/video_node.h"

namespace korvel::platform {

namespace linux_backend {
namespace {

namespace fs = std::filesystem;

// Video through sysfs and V4L2; portable devices (MTP over USB) through libusb.
class LinuxPlatform final : public Platform {
public:
    LinuxPlatform(fs::path sysRoot, fs::path devRoot)
        : sysRoot_(std::move(sysRoot)), devRoot_(std::move(devRoot)),
          probe_(makeCaptureProbe(sysRoot_, devRoot_)) {}

    std::vector<VideoDeviceInfo> videoDevices() override {
        std::vector<VideoDeviceInfo> devices;
        // Nodes arrive in number order, one per parent device, and each friendly name is converted
        // from UTF-8 to wide text.
        for (const auto& node : selectCaptureNodes(listVideoNodes(sysRoot_), probe_))
            devices.push_back({utf8ToWide(node.friendlyName), makeDevicePath(node.pathParts())});
        return devices;
    }

    std::unique_ptr<UvcDevice> openUvc(const std::wstring& devicePath) override {
        const auto node = findVideoNodeByPath(sysRoot_, devicePath);
        return node ? openV4l2UvcDevice(sysRoot_, devRoot_, *node) : nullptr;
    }

    std::unique_ptr<VideoCapture> createCapture() override { return makeV4l2Capture(sysRoot_, devRoot_); }
    std::vector<PortableDeviceInfo> portableDevices() override { return listUsbPortableDevices(); }
    std::unique_ptr<PtpSession> openPtp(const std::wstring& id) override { return openUsbPtp(id); }

private:
    const fs::path sysRoot_;
    const fs::path devRoot_;
    CaptureProbe probe_;
};

} // namespace

std::shared_ptr<Platform> makeLinuxPlatform(fs::path sysRoot, fs::path devRoot) {
    return std::make_shared<LinuxPlatform>(std::move(sysRoot), std::move(devRoot));
}

} // namespace linux_backend

std::shared_ptr<Platform> makeLinuxPlatform() {
    return linux_backend::makeLinuxPlatform("/sys", "/dev");
}

} // namespace korvel::platform
