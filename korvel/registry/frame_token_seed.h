#pragma once
// The process-wide frame token, made once when the registry is created.
#include <cstdint>

#include "korvel/protocol/frame_token.h"

namespace korvel {

// Six MT19937 outputs from this seed; each token byte is the top 8 bits of one output, in order.
FrameToken frameTokenFromSeed(uint32_t seed);

// Seeds with the current time in seconds, installs the token for the codec and logs it.
void generateFrameToken();

} // namespace korvel
