#pragma once
// The process-wide 6-byte token carried by V3 frames on the network link. The registry generates it once; the
// codec reads it for every network frame. Bytes are kept and sent in the order they were generated.
#include <array>
#include <cstdint>

namespace korvel {

using FrameToken = std::array<uint8_t, 6>;

void setFrameToken(const FrameToken& token);
FrameToken frameToken();

} // namespace korvel
