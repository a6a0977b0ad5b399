#pragma once
// Fixed-layout payloads the camera answers with or announces (little-endian).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/camera_config.h"

namespace camsim {

std::vector<uint8_t> u32Payload(uint32_t value);
// Four leading zero bytes, then each range as min, max, def, step (i32).
std::vector<uint8_t> imageRangesPayload(const std::array<ImageRange, kImageRangeCount>& ranges);
// 40 bytes: the name's length, seven zero bytes, the name with its terminating zero (at most 31 characters).
std::vector<uint8_t> deviceNameBlock(const std::string& name);
// 92 bytes: state at 1, ssid at 2..16, i32 at 18 and 22, u16 at 26, texts at 28..58 and 60..90.
std::vector<uint8_t> apStatusBlock(const ApStatus& ap);

} // namespace camsim
