/*
 * Copies a scan record into an already listed network camera and into the USB connection of the
 * same camera. Both functions reach the private device state through DeviceInternals.
 * refreshNetDevice updates the name and the DeviceId; refreshUsbTwin also pushes the Wi-Fi mode,
 * MAC and IPv4 bytes into the device state.
 */
#include "korvel/registry/net_device_refresh.h"

#include <arpa/inet.h>

#include <array>
#include <cstring>

#include "korvel/device/device_private.h"
#include "korvel/registry/net_scan_rules.h"

namespace korvel {
namespace {

constexpr uint8_t kNoWifi = 0;
constexpr uint8_t kWifiStation = 1;
constexpr uint8_t kWifiAp = 2;

// All zero when the text is not a dotted IPv4 address.
std::array<uint8_t, 4> ipv4Bytes(const std::string& text) {
    std::array<uint8_t, 4> bytes{};
    in_addr address{};
    if (inet_pton(AF_INET, text.c_str(), &address) == 1) std::memcpy(bytes.data(), &address, bytes.size());
    return bytes;
}

// Mode text other than "ap" or "station", including empty text, maps to kNoWifi.
uint8_t wifiModeCode(const std::string& mode) {
    if (mode == "ap") return kWifiAp;
    if (mode == "station") return kWifiStation;
    return kNoWifi;
}

} // namespace

void refreshNetDevice(Device& device, const NetDeviceRecord& record) {
    DevicePrivate& d = *DeviceInternals::of(device);
    // The event is sent only on a real change, so repeated scans with the same name stay silent.
    if (record.deviceName != d.nameCopy()) {
        d.setName(record.deviceName);
        d.state.notify(kDevNameChangedEvent, nullptr, false);
    }
    d.updateId([&](DeviceId& id) {
        id.devName = record.deviceName;
        id.wifiMac = record.wifiMac;
        id.wifiMode = record.wifiMode;
        id.wiredIp = record.wiredIp;
        id.wirelessIp = record.wirelessIp;
        id.sourceIp = record.sourceIp;
        id.wifiSsid = record.ssid;
    });
}

void refreshUsbTwin(Device& device, const NetDeviceRecord& record) {
    DevicePrivate& d = *DeviceInternals::of(device);
    const uint8_t mode = wifiModeCode(record.wifiMode);
    std::array<uint8_t, 6> wifiMac{};
    // Without a known mode the MAC is not parsed and stays all zero.
    if (mode != kNoWifi) parseMacText(record.wifiMac, wifiMac);
    d.state.setNetworkDetails(mode, wifiMac, ipv4Bytes(record.wirelessIp), ipv4Bytes(record.wiredIp));
    // Unlike refreshNetDevice, this sets the name without comparing and sends no name-changed
    // event.
    d.setName(record.deviceName);
    d.updateId([&](DeviceId& id) {
        id.wifiSsid = record.ssid;
        id.wirelessIp = record.wirelessIp;
        id.wiredIp = record.wiredIp;
        id.devName = record.deviceName;
        id.bleMac = record.bleMac;
    });
}

} // namespace korvel
