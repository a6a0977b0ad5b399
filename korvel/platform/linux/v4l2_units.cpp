#include "korvel/platform/linux/v4l2_units.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace korvel::platform::linux_backend {

namespace {
constexpr double kStepsPerSecond = 10000.0; // 100 µs
constexpr int64_t kHundredNsPerSecond = 10000000;
} // namespace

int32_t exposureLog2SecondsTo100us(int32_t log2Seconds) {
    // Beyond 2^20 s the int32 range is exceeded anyway; below 2^-20 s everything rounds to the minimum.
    const int32_t exponent = std::clamp(log2Seconds, -20, 17);
    const double steps = std::round(std::ldexp(kStepsPerSecond, exponent));
    return static_cast<int32_t>(
        std::clamp(steps, 1.0, static_cast<double>(std::numeric_limits<int32_t>::max())));
}

int32_t exposure100usToLog2Seconds(int32_t hundredMicroseconds) {
    const int32_t steps = std::max(hundredMicroseconds, 1);
    return static_cast<int32_t>(std::lround(std::log2(steps / kStepsPerSecond)));
}

int64_t fractionTo100ns(uint32_t numerator, uint32_t denominator) {
    if (denominator == 0) return 0;
    // numerator < 2^32 and the factor < 2^24, so the product fits in 64 bits.
    const uint64_t scaled = static_cast<uint64_t>(numerator) * kHundredNsPerSecond;
    return static_cast<int64_t>((scaled + denominator / 2) / denominator);
}

Fraction hundredNsToFraction(int64_t interval) {
    if (interval <= 0) return {0, 1};
    const int64_t divisor = std::gcd(interval, kHundredNsPerSecond);
    int64_t numerator = interval / divisor;
    int64_t denominator = kHundredNsPerSecond / divisor;
    // An interval beyond 2^32 seconds-fractions cannot be named; keep the ratio approximately.
    while (numerator > std::numeric_limits<uint32_t>::max()) {
        numerator /= 2;
        denominator = std::max<int64_t>(denominator / 2, 1);
    }
    return {static_cast<uint32_t>(numerator), static_cast<uint32_t>(denominator)};
}

} // namespace korvel::platform::linux_backend
