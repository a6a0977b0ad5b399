#pragma once
// Loopback addresses for simulated network cameras.
#include <cstdint>
#include <optional>
#include <string>

namespace camsim {

// The address `offset` places after `base` (e.g. "127.0.0.10" + 2 = "127.0.0.12"); empty when `base` is not
// an IPv4 address or the result leaves 127.0.0.0/8.
std::optional<std::string> loopbackAddress(const std::string& base, int offset);

// A loopback address on which `port` is free right now, chosen from a range this process owns by its id, so
// that test programs running side by side do not collide.
std::string freeLoopbackAddress(uint16_t port = 9999);

} // namespace camsim
