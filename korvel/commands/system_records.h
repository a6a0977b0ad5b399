#pragma once
// Wire forms of the system-management records: the IPv4 address of the device-level requests, the device
// name and the camera's access-point block.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "korvel/SystemTypes.h"

namespace korvel {

// Dotted decimal text as ((a × 256 + b) × 256 + c) × 256 + d; 0 unless the text is four decimal numbers of
// 0 to 255 separated by dots.
uint32_t ipv4FromText(std::string_view text);
// The address as it travels: the 32-bit value little-endian, so the last part of the text comes first.
std::vector<uint8_t> ipv4Payload(std::string_view text);

// The device name request: byte 0 the length, seven zero bytes, then the name and its zero in a 32-byte
// field.
constexpr size_t kDeviceNamePayloadSize = 40;
constexpr size_t kDeviceNameMax = 31;
// Empty when the name is longer than kDeviceNameMax.
std::vector<uint8_t> encodeDeviceName(std::string_view name);
// Byte 0 the length n, the name the n bytes from offset 8 (as many of them as arrived).
std::string decodeDeviceName(const uint8_t* payload, uint8_t length);

// The access-point block: byte 1 state; text 1 in bytes 2 to 16; i32 at 18 and 22; u16 at 26; text 2 in bytes
// 28 to 58; text 3 in bytes 60 to 90. Each text ends at its first zero or at the end of its bytes.
constexpr size_t kApBlockSize = 92;
// False (and `info` untouched) when the block is shorter than kApBlockSize.
bool decodeWifiInfo(const uint8_t* block, size_t length, WifiInfo& info);

} // namespace korvel
