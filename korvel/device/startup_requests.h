#pragma once
// The system-management questions the start-up exchange asks a product-type-3 camera off the network link
// (its name and Wi-Fi mode), in the form start-up needs until the system-management operations exist, and the
// host's clock in the form the camera clock is set with.
#include <cstdint>
#include <optional>
#include <string>

#include "korvel/protocol/engine.h"

namespace korvel {

// System management, device name (logical set 13, id 21): the name, or nothing when the camera did not
// answer.
std::optional<std::string> requestDeviceName(Engine& engine);
// System management, Wi-Fi mode (logical set 13, id 1).
std::optional<uint8_t> requestWifiMode(Engine& engine);

// Seconds and microseconds since 1970 (UTC) and the local offset from UTC in whole hours.
struct HostClock {
    uint32_t seconds = 0;
    uint32_t microseconds = 0;
    int32_t utcOffsetHours = 0;
};
HostClock hostClock();

} // namespace korvel
