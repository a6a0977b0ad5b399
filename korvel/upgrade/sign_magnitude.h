#pragma once
// The 64-bit numbers of single patches: magnitude in the low 63 bits, little-endian, bit 63 the sign.
#include <cstdint>

namespace korvel {

inline void putSignMagnitude64(uint8_t* p, int64_t v) {
    // The magnitude of INT64_MIN does not fit in 63 bits; no patch value comes near it.
    uint64_t mag = v < 0 ? static_cast<uint64_t>(0) - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<uint8_t>(mag >> (8 * i));
    p[7] &= 0x7F;
    if (v < 0) p[7] |= 0x80;
}

inline int64_t getSignMagnitude64(const uint8_t* p) {
    uint64_t mag = 0;
    for (int i = 7; i >= 0; --i)
        mag = (mag << 8) | p[i];
    mag &= 0x7FFFFFFFFFFFFFFFULL;
    const int64_t v = static_cast<int64_t>(mag);
    return (p[7] & 0x80) ? -v : v;
}

} // namespace korvel
