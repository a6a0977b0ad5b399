#pragma once
// Conversions between the units the seam uses and V4L2's.
#include <cstdint>

namespace korvel::platform::linux_backend {

// Exposure: the seam speaks log2 seconds (-5 is 1/32 s), V4L2 speaks 100 µs steps. Both directions round to
// the nearest value of the other scale; V4L2 values never go below 1 (the shortest exposure it can name).
int32_t exposureLog2SecondsTo100us(int32_t log2Seconds);
int32_t exposure100usToLog2Seconds(int32_t hundredMicroseconds);

// Frame intervals: the seam speaks 100 ns units, V4L2 a fraction of seconds. A zero denominator gives 0
// ("unknown").
int64_t fractionTo100ns(uint32_t numerator, uint32_t denominator);

struct Fraction {
    uint32_t numerator = 0;
    uint32_t denominator = 1;
};
// The interval as a reduced fraction of seconds (333333 -> 333333/10000000); 0 or less gives 0/1.
Fraction hundredNsToFraction(int64_t interval);

} // namespace korvel::platform::linux_backend
