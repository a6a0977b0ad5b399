#pragma once
// Hand-worked little-endian IEEE-754 single-precision bytes of the values the tests send and answer, and a
// helper that joins byte runs.
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace korvel::test {

using Bytes = std::vector<uint8_t>;

inline const Bytes kF0 = {0x00, 0x00, 0x00, 0x00};
inline const Bytes kF025 = {0x00, 0x00, 0x80, 0x3E};
inline const Bytes kF05 = {0x00, 0x00, 0x00, 0x3F};
inline const Bytes kF1 = {0x00, 0x00, 0x80, 0x3F};
inline const Bytes kF15 = {0x00, 0x00, 0xC0, 0x3F};
inline const Bytes kF2 = {0x00, 0x00, 0x00, 0x40};
inline const Bytes kF3 = {0x00, 0x00, 0x40, 0x40};
inline const Bytes kF4 = {0x00, 0x00, 0x80, 0x40};
inline const Bytes kFMinus1 = {0x00, 0x00, 0x80, 0xBF};

inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

} // namespace korvel::test
