#pragma once
// Builds the frames the camera sends: answers and unsolicited messages, V3 (little-endian) or V2
// (big-endian).
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace camsim {

using FrameToken = std::array<uint8_t, 6>;

struct CameraFrame {
    uint32_t frameType = 1; // 0 request, 1 one-way, 2 response
    uint16_t seq = 0;
    int wireSet = 0;
    int wireId = 0;
    uint8_t senderByte = 0;   // V3: node in bits 0-5, sub-index in bits 6-7; V2: node in the low four bits
    uint8_t receiverByte = 0; // same layout
    bool error = false;       // V3 only: the request failed
    std::optional<FrameToken> token; // V3 only: carried as a type-3 extension (network link)
    std::vector<uint8_t> payload;
};

std::vector<uint8_t> buildV3(const CameraFrame& frame);
// V2 frames carry a status byte (0) before the payload. With headerCrc8 the version nibble is 2 and byte 8
// holds the CRC-8 of bytes 0-11, taken while bytes 6-8 are still zero; the CRC-16 then covers it.
std::vector<uint8_t> buildV2(const CameraFrame& frame, bool headerCrc8);

} // namespace camsim
