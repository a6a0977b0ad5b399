#pragma once
#include <cstddef>
#include <cstdint>

namespace korvel {

// CRC-16/USB: reflected polynomial 0x8005 (table 0xA001), init 0xFFFF, final XOR 0xFFFF.
uint16_t crc16Usb(const uint8_t* data, size_t len);

// CRC-8 of the V2 header: polynomial 0x07, init 0, no reflection, no final XOR, with table entry 0x47 = 0x0D.
uint8_t crc8(const uint8_t* data, size_t len);

// CRC-32 of IEEE 802.3 (zlib's crc32); pass the previous value to continue over several pieces.
uint32_t crc32(const uint8_t* data, size_t len, uint32_t previous = 0);

} // namespace korvel
