#pragma once
// Wire forms of the public records that travel as blocks.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "korvel/CommandTypes.h"

namespace korvel {

constexpr size_t kHdmiInfoSize = 20;
constexpr size_t kScheduledInfoSize = 21;
constexpr size_t kAudioInputSourceSize = 33;

std::vector<uint8_t> encodeHdmiInfo(const HdmiInfo& info);
HdmiInfo decodeHdmiInfo(const uint8_t* bytes);
std::vector<uint8_t> encodeScheduledInfo(const DevScheduledInfo& info);
DevScheduledInfo decodeScheduledInfo(const uint8_t* bytes);
DevAudioInputSource decodeAudioInputSource(const uint8_t* bytes);

} // namespace korvel
