/*
 * Checks the pure conversions the V4L2 backend uses. Exposure is converted between log2 seconds
 * and the driver's 100 µs steps, with rounding and clamping at both ends. Frame intervals are
 * converted between numerator/denominator fractions and 100 ns units, with denominators of zero
 * and non-positive intervals giving zero results.
 */
#include "korvel/platform/linux/v4l2_units.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using namespace korvel::platform::linux_backend;

TEST(V4l2Units, ExposureLog2SecondsToHundredMicroseconds) {
    struct Case {
        int32_t log2Seconds;
        int32_t steps;
    };
    // 2^v seconds in 100 µs steps: 10000 * 2^v, rounded, at least 1.
    const Case cases[] = {{0, 10000}, {-1, 5000}, {-5, 313},  {-8, 39},         {-13, 1},
                          {-14, 1},   {-40, 1},   {3, 80000}, {17, 1310720000}, {40, 1310720000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.log2Seconds);
        EXPECT_EQ(exposureLog2SecondsTo100us(c.log2Seconds), c.steps);
    }
}

TEST(V4l2Units, ExposureHundredMicrosecondsToLog2Seconds) {
    struct Case {
        int32_t steps;
        int32_t log2Seconds;
    };
    // log2(steps / 10000), rounded: 7072 is just above 2^-0.5 s, 7071 just below.
    const Case cases[] = {{10000, 0}, {5000, -1}, {312, -5},  {313, -5},
                          {156, -6},  {7072, 0},  {7071, -1}, {1, -13},
                          {0, -13},   {-7, -13},  {20000, 1}, {std::numeric_limits<int32_t>::max(), 18}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.steps);
        EXPECT_EQ(exposure100usToLog2Seconds(c.steps), c.log2Seconds);
    }
    for (int32_t v = -13; v <= 10; ++v)
        EXPECT_EQ(exposure100usToLog2Seconds(exposureLog2SecondsTo100us(v)), v);
}

TEST(V4l2Units, FrameIntervals) {
    // 10^7 / 30 = 333333.3, rounded to 333333; 1001/30000 s is 333666.7, rounded to 333667.
    EXPECT_EQ(fractionTo100ns(1, 30), 333333);
    EXPECT_EQ(fractionTo100ns(1, 25), 400000);
    EXPECT_EQ(fractionTo100ns(1001, 30000), 333667);
    EXPECT_EQ(fractionTo100ns(1, 0), 0);
    // 4294967295 × 10^7 only fits because the result is 64-bit.
    EXPECT_EQ(fractionTo100ns(std::numeric_limits<uint32_t>::max(), 1), 42949672950000000);

    struct Case {
        int64_t interval;
        uint32_t numerator;
        uint32_t denominator;
    };
    const Case cases[] = {
        {333333, 333333, 10000000}, {400000, 1, 25}, {10000000, 1, 1}, {0, 0, 1}, {-5, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.interval);
        const Fraction f = hundredNsToFraction(c.interval);
        EXPECT_EQ(f.numerator, c.numerator);
        EXPECT_EQ(f.denominator, c.denominator);
    }
}
