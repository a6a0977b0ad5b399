/*
 * Builds a camera's mDNS identity from its config. The MAC texts come from uuid bytes that
 * makeCameraConfig derives from the camera index, and only product type 3 advertises type 1.
 */
#include "sim/camera_mdns.h"

#include <cstdio>

namespace camsim {
namespace {

std::string macText(const uint8_t* bytes) {
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", bytes[0], bytes[1], bytes[2], bytes[3],
                  bytes[4], bytes[5]);
    return text;
}

} // namespace

MdnsIdentity mdnsIdentityFor(const CameraConfig& config, const std::string& address) {
    MdnsIdentity id;
    id.deviceName = config.deviceName;
    // The last six uuid bytes give the BLE MAC, and bytes 4..9 give the Wi-Fi MAC.
    id.bleMac = macText(config.uuid.data() + config.uuid.size() - 6);
    id.wifiMac = macText(config.uuid.data() + 4);
    id.wifiMode = "station";
    id.wiredIp = address;
    id.wirelessIp = "0.0.0.0";
    id.ssid = "camsim";
    id.productType = config.productType == 3 ? 1 : 0;
    return id;
}

} // namespace camsim
