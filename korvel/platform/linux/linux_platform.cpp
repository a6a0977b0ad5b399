#include "korvel/platform/platform.h"

namespace korvel::platform {
namespace {

// Placeholder until the V4L2/libusb backend lands: the host shows no cameras.
class LinuxPlatform final : public Platform {
public:
    std::vector<VideoDeviceInfo> videoDevices() override { return {}; }
    std::unique_ptr<UvcDevice> openUvc(const std::wstring&) override { return nullptr; }
    std::unique_ptr<VideoCapture> createCapture() override { return nullptr; }
    std::vector<PortableDeviceInfo> portableDevices() override { return {}; }
    std::unique_ptr<PtpSession> openPtp(const std::wstring&) override { return nullptr; }
};

} // namespace

std::shared_ptr<Platform> makeLinuxPlatform() { return std::make_shared<LinuxPlatform>(); }

} // namespace korvel::platform
