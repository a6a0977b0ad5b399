#pragma once
// Which USB interface of a device carries PTP (a still-image interface, or a vendor interface named "MTP"),
// and the portable-device identifier of such a device: the vendor and product ids in the form the detection
// pass reads, and the bus and port path that find the device again.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvel::platform::linux_backend {

struct UsbEndpointDesc {
    uint8_t address = 0;    // bit 7 set: in
    uint8_t attributes = 0; // bits 0-1: 2 bulk, 3 interrupt
    uint16_t maxPacketSize = 0;
};

struct UsbInterfaceDesc {
    uint8_t number = 0;
    uint8_t altSetting = 0;
    uint8_t interfaceClass = 0;
    uint8_t interfaceSubClass = 0;
    uint8_t interfaceProtocol = 0;
    std::string name; // the interface string, when it could be read
    std::vector<UsbEndpointDesc> endpoints;
};

struct PtpInterface {
    uint8_t number = 0;
    uint8_t altSetting = 0;
    uint8_t bulkIn = 0;
    uint8_t bulkOut = 0;
    uint8_t interruptIn = 0;
    uint16_t packetSize = 0; // of the bulk-out endpoint
};

constexpr uint8_t kStillImageClass = 6;
constexpr uint8_t kVendorClass = 0xFF;

// The first interface with class 6 (or a vendor class named "MTP") that has a bulk-in, a bulk-out and an
// interrupt-in endpoint.
std::optional<PtpInterface> choosePtpInterface(const std::vector<UsbInterfaceDesc>& interfaces);
// Whether a vendor-class interface is worth opening the device for its name.
bool mayBeVendorMtp(const UsbInterfaceDesc& interface);

struct UsbLocation {
    uint8_t bus = 0;
    std::vector<uint8_t> ports; // from the root hub down

    bool operator==(const UsbLocation&) const = default;
};

// "usb#VID_3564&PID_FEF6#3-1.2#MTP".
std::wstring portableDeviceId(uint16_t vendorId, uint16_t productId, const UsbLocation& location);
std::optional<UsbLocation> parsePortableDeviceId(const std::wstring& id);

} // namespace korvel::platform::linux_backend
