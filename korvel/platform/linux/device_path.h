#pragma once
// Device paths of video nodes. A USB camera's path reads
//     \\?\USB#VID_3564&PID_FEF6&MI_00#1-2.3#/dev/video0
// (vendor and product id in upper-case hex, the video-control interface number, the kernel's name for the USB
// port chain "bus-port.port...", and the node), so the registry finds "VID_" and "PID_" where it expects
// them, two identical cameras differ by their port, and the path leads back to its node. Nodes without USB
// ids read
//     \\?\V4L2#<parent device name>#/dev/video0
#include <cstdint>
#include <optional>
#include <string>

namespace korvel::platform::linux_backend {

struct UsbLocation {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint8_t interfaceNumber = 0;
    std::string port; // e.g. "1-2.3"
};

struct DevicePathParts {
    std::optional<UsbLocation> usb;
    std::string parentName; // nodes without USB ids only
    std::string node;       // e.g. "video0"
};

std::wstring makeDevicePath(const DevicePathParts& parts);
// Null for anything this backend did not make (including a node part that is not "/dev/video<digits>").
std::optional<DevicePathParts> parseDevicePath(const std::wstring& path);

} // namespace korvel::platform::linux_backend
