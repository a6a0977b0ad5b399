#pragma once
// The three links a device may be reached over; exactly one is used, chosen by the device's mode.
#include <cstdint>
#include <string>

#include "korvel/link/mtp_channel.h"
#include "korvel/link/net_link.h"
#include "korvel/link/usb_link.h"

namespace korvel {

// What a finder knows about where the camera is.
struct LinkTarget {
    std::wstring videoDevicePath; // USB video device path, or the portable device's identifier for MTP
    std::wstring videoFriendlyName;
    std::string sourceIp;
    std::string wiredIp;
    std::string wirelessIp;
    uint16_t cameraPort = kCameraUdpPort;
};

struct Links {
    explicit Links(const LinkTarget& target)
        : usb(target.videoDevicePath, target.videoFriendlyName), net(target.cameraPort),
          mtp(target.videoDevicePath) {}

    UsbLink usb;
    NetLink net;
    MtpChannel mtp;
};

} // namespace korvel
