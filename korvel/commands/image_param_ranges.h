#pragma once
// The camera's answer to the image-parameter range request: every range of the range table at once, used off
// the USB link where the standard controls cannot be asked.
#include <cstddef>
#include <cstdint>

#include "korvel/commands/range_table.h"

namespace korvel {

constexpr size_t kImageParamRangeAnswerSize = 4 + kRangeKindCount * 16;

// Stores each range (flags 0, valid) and logs it. False, with nothing stored, when the buffer is too short.
bool storeImageParamRanges(const uint8_t* answer, size_t length, RangeTable& table);

} // namespace korvel
