/*
 * Converts zoom between ratio, device position and percent forms, builds the relative pan-tilt
 * extension-unit block, and moves a cached system time forward by elapsed nanoseconds. The
 * functions are independent and keep no state.
 */
#include "korvel/commands/zoom_and_motion.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace korvel {

int32_t zoomPositionForRatio(const UvcParamRange& range, float ratio) {
    const double span = static_cast<double>(range.max) - range.min;
    // Ratio 1 maps to range.min, and each extra unit of ratio adds the whole span: for range
    // 100..500, ratio 1.5 gives 400×0.5+0.001+100 = 300.001, truncated to 300. The 0.001 lifts
    // results lying a hair below a whole number.
    return static_cast<int32_t>(span * (static_cast<double>(ratio) - 1.0) + 0.001 + range.min);
}

uint32_t protocolZoomForRatio(float ratio) {
    // Ratio 1 gives 100 and ratio 2 gives (1×3+1)×100 = 400; the result is truncated.
    return static_cast<uint32_t>(((static_cast<double>(ratio) - 1.0) * 3.0 + 1.0) * 100.0);
}

float zoomRatioForProtocolPercent(const UvcParamRange& range, int32_t percent) {
    // Takes the position that lies `percent` of the way into the range and inverts
    // protocolZoomForRatio on it: for range 100..400, percent 50 gives position 250 and ratio
    // (2.5−1)/3+1 = 1.5.
    const double position = range.min + (static_cast<double>(range.max) - range.min) * percent / 100.0;
    return static_cast<float>((position / 100.0 - 1.0) / 3.0 + 1.0);
}

float zoomRatioForPosition(const UvcParamRange& range, int32_t position) {
    // Equal bounds give ratio 1, which avoids dividing by a zero span.
    if (range.max == range.min) return 1.0f;
    return static_cast<float>(static_cast<double>(position - range.min) / (range.max - range.min) + 1.0);
}

int32_t zoomPercentFromAnswer(uint32_t min, uint32_t max, int32_t current) {
    // With equal bounds, `current` is taken as the percent itself and clamped to 0..100.
    if (min == max) return std::clamp(current, 0, 100);
    const int64_t span = static_cast<int64_t>(max) - static_cast<int64_t>(min);
    // 64-bit arithmetic keeps the unsigned bounds and the product from overflowing: min 0, max
    // 200, current 50 gives 25. The result is not clamped.
    return static_cast<int32_t>((static_cast<int64_t>(current) - static_cast<int64_t>(min)) * 100 / span);
}

int normalizedZoomPercent(const UvcParamRange& range, int32_t position) {
    if (range.max == range.min) return 0;
    // Adding 0.5 rounds to the nearest whole number: for range 0..300, position 200 gives
    // 66.67+0.5, which becomes 67 after the clamp and truncation.
    const float percent =
        static_cast<float>(position - range.min) * 100.0f / static_cast<float>(range.max - range.min) + 0.5f;
    return static_cast<int>(std::clamp(percent, 0.0f, 100.0f));
}

int32_t scaledMove(double fraction, int32_t rangeMax) {
    // Clamping the fraction to ±1 keeps the result within ±rangeMax; the product is truncated
    // toward zero.
    return static_cast<int32_t>(rangeMax * std::clamp(fraction, -1.0, 1.0));
}

namespace {
void putMove(uint8_t* at, int32_t value) {
    // The magnitude is taken in 64 bits so that the most negative int32 does not overflow, and it
    // is capped at 127: −300 gives bytes 0xFF, 127.
    const int64_t magnitude = std::min<int64_t>(std::llabs(value), 127);
    at[0] = value > 0 ? 1 : value < 0 ? 0xFF : 0;
    at[1] = static_cast<uint8_t>(magnitude);
}
} // namespace

platform::XuBlock panTiltRelativeBlock(int32_t pan, int32_t tilt) {
    platform::XuBlock block{};
    // Bytes 0 and 1 are fixed at 0x09 and 4, pan fills bytes 2–3 and tilt bytes 4–5, and the rest
    // of the block stays zero.
    block[0] = 0x09;
    block[1] = 4;
    putMove(&block[2], pan);
    putMove(&block[4], tilt);
    return block;
}

SystemTime advanceSystemTime(SystemTime cached, int64_t elapsedNs) {
    // Sub-microsecond remainders of elapsedNs are dropped, and the sum is done in 64 bits so the
    // carry cannot overflow: 900000 µs plus 250000 µs elapsed gives one more second and 150000 µs.
    const uint64_t micros =
        static_cast<uint64_t>(cached.microseconds) + static_cast<uint64_t>(elapsedNs / 1000);
    cached.seconds += static_cast<uint32_t>(micros / 1000000);
    cached.microseconds = static_cast<uint32_t>(micros % 1000000);
    return cached;
}

} // namespace korvel
