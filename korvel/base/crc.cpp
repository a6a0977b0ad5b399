/*
 * Computes three checksums. CRC-16/USB and CRC-8 use byte tables built at compile time, and CRC-32
 * is handed to zlib. The tables are constexpr values, so they need no run-time initialisation
 * order.
 */
#include "korvel/base/crc.h"

#include <array>
#include <zlib.h>

namespace korvel {
namespace {

// Each 16-bit table entry is split into a low and a high byte, so the update step works on two
// 8-bit registers.
struct Crc16Tables {
    std::array<uint8_t, 256> lo{};
    std::array<uint8_t, 256> hi{};
};

// The 256-entry CRC-16 table kept as separate low-byte and high-byte tables, one byte per step.
constexpr Crc16Tables makeCrc16Tables() {
    Crc16Tables t;
    for (unsigned i = 0; i < 256; ++i) {
        unsigned v = i;
        for (int bit = 0; bit < 8; ++bit)
            v = (v & 1) ? (v >> 1) ^ 0xA001u : v >> 1;
        t.lo[i] = static_cast<uint8_t>(v & 0xFF);
        t.hi[i] = static_cast<uint8_t>(v >> 8);
    }
    return t;
}

constexpr std::array<uint8_t, 256> makeCrc8Table() {
    std::array<uint8_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned v = i;
        for (int bit = 0; bit < 8; ++bit)
            v = (v & 0x80) ? ((v << 1) ^ 0x07u) & 0xFF : (v << 1) & 0xFF;
        t[i] = static_cast<uint8_t>(v);
    }
    // The cameras' table carries this one entry differently from the polynomial; frames depend on it.
    t[0x47] = 0x0D;
    return t;
}

constexpr Crc16Tables kCrc16 = makeCrc16Tables();
constexpr std::array<uint8_t, 256> kCrc8 = makeCrc8Table();

} // namespace

uint16_t crc16Usb(const uint8_t* data, size_t len) {
    uint8_t lo = 0xFF, hi = 0xFF;
    for (size_t i = 0; i < len; ++i) {
        // This is the usual crc = (crc >> 8) ^ table[(crc ^ byte) & 0xFF], with crc held as hi:lo.
        // The old high byte moves into the low byte.
        const uint8_t idx = lo ^ data[i];
        lo = hi ^ kCrc16.lo[idx];
        hi = kCrc16.hi[idx];
    }
    // The final XOR with 0xFFFF means an empty input yields 0 (0xFFFF inverted).
    return static_cast<uint16_t>(~((hi << 8) | lo));
}

uint8_t crc8(const uint8_t* data, size_t len) {
    uint8_t crc = 0;
    for (size_t i = 0; i < len; ++i)
        crc = kCrc8[crc ^ data[i]];
    return crc;
}

uint32_t crc32(const uint8_t* data, size_t len, uint32_t previous) {
    uLong c = previous;
    while (len > 0) {
        // zlib takes a uInt length, so ranges over 1 GiB are fed in 1 GiB pieces. Continuing from
        // c gives the same value as one call.
        const uInt chunk = len > 0x40000000u ? 0x40000000u : static_cast<uInt>(len);
        c = ::crc32(c, data, chunk);
        data += chunk;
        len -= chunk;
    }
    return static_cast<uint32_t>(c);
}

} // namespace korvel
