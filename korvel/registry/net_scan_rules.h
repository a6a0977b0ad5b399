#pragma once
// The small decisions a network scan makes about cameras and records.
#include <array>
#include <cstdint>
#include <list>
#include <string>

#include "korvel/registry/net_device_record.h"

namespace korvel {

// Heartbeat ticks are 20 ms receive-loop passes; the default limit of 300 is 6 s.
inline constexpr int kDefaultNetHeartbeatLimit = 300;
inline constexpr int kHeartbeatTickMs = 20;

// Milliseconds as a tick limit, rounded towards zero.
constexpr int heartbeatLimitFromMs(int ms) {
    return ms / kHeartbeatTickMs;
}
// A network camera is gone once its ticks since the last heartbeat reply exceed the limit.
constexpr bool heartbeatExpired(int ticks, int limit) {
    return ticks > limit;
}

// An empty white list admits every camera; otherwise one entry must equal the BLE MAC ignoring ASCII case.
bool whiteListAdmits(const std::list<std::string>& whiteList, const std::string& bleMac);

// Only a record that carries an address can become a camera.
bool recordHasAddress(const NetDeviceRecord& record);

// The serial number under which the same camera's USB connection is listed: the first character becomes 'R'.
// Empty for an empty serial number (no USB twin).
std::string usbTwinSerial(const std::string& networkSerial);

// The product code a network camera is constructed with: 3 for product type 1, otherwise 8 (unknown).
constexpr int netDeviceProductCode(int recordProductType) {
    return recordProductType == 1 ? 3 : 8;
}

// Six bytes from "xx:xx:xx:xx:xx:xx" in text order; false (and all zero) when the text does not hold six.
bool parseMacText(const std::string& text, std::array<uint8_t, 6>& mac);

} // namespace korvel
