#pragma once
// The per-device table of control ranges. The standard-control range reads (USB link) and the image-parameter
// range request (other links) fill the same entries.
#include <array>
#include <cstddef>

#include "korvel/CommandTypes.h"

namespace korvel {

// In the order the image-parameter range answer lists them.
enum class RangeKind : size_t {
    ExposureAbsolute,
    FocusAbsolute,
    ZoomAbsolute,
    PanAbsolute,
    PanRelative,
    TiltAbsolute,
    TiltRelative,
    BacklightCompensation,
    Brightness,
    Contrast,
    Gain,
    PowerLineFrequency,
    Hue,
    Saturation,
    Sharpness,
    WhiteBalanceTemperature,
};
constexpr size_t kRangeKindCount = 16;

class RangeTable {
public:
    UvcParamRange& operator[](RangeKind kind) { return ranges_[static_cast<size_t>(kind)]; }
    const UvcParamRange& operator[](RangeKind kind) const { return ranges_[static_cast<size_t>(kind)]; }
    void clear() { ranges_ = {}; }

private:
    std::array<UvcParamRange, kRangeKindCount> ranges_{};
};

} // namespace korvel
