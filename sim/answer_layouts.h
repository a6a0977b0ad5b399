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
// 5 bytes: the exposure mode byte, then the shutter denominator (i32).
std::vector<uint8_t> exposureAbsolutePayload(uint8_t mode, int32_t denominator);
// 13 bytes: the step, then the minimum, maximum and default denominators (i32).
std::vector<uint8_t> exposureRangePayload(const ExposureRange& range);
// 40 bytes: minimum (u32) at 20, maximum (u32) at 24, current position (i32) at 36, zero elsewhere.
std::vector<uint8_t> zoomBlock(uint32_t min, uint32_t max, int32_t current);
// 12 bytes: seconds, microseconds (u32), zone (i32).
std::vector<uint8_t> systemTimePayload(const SystemTime& time);

} // namespace camsim
