#pragma once
// Reproducible test data: the same seed gives the same bytes on every run and machine.
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace korvel::test {

inline std::vector<uint8_t> randomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(n);
    for (uint8_t& b : out)
        b = static_cast<uint8_t>(rng());
    return out;
}

} // namespace korvel::test
