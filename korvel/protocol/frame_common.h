#pragma once
// What the V2 and V3 frame code share: the start byte, the fixed header size and the CRC field handling.
#include <cstddef>
#include <cstdint>

namespace korvel::frame {

constexpr uint8_t kStartByte = 0xAA;
constexpr size_t kHeaderLen = 12;

// CRC-16 over `len` bytes computed as if the two bytes at `field` were 0; the buffer is left as it was.
uint16_t crc16WithFieldZeroed(uint8_t* data, size_t len, size_t field);

// How many of `requested` payload bytes fit a frame whose payload starts at `offset`; logs when it cuts.
size_t payloadThatFits(size_t requested, size_t offset);

} // namespace korvel::frame
