#pragma once
// Pure conversions behind the zoom, pan/tilt and clock operations.
#include <cstdint>

#include "korvel/CommandTypes.h"
#include "korvel/platform/platform.h"

namespace korvel {

// Zoom ratio (1.0 widest) to a position of the standard Zoom control's range.
int32_t zoomPositionForRatio(const UvcParamRange& range, float ratio);
// Zoom ratio to the protocol's absolute zoom value.
uint32_t protocolZoomForRatio(float ratio);
// The protocol links report the zoom as a percentage of the camera's range; the position it stands for is
// turned back into a ratio by inverting protocolZoomForRatio, so that a ratio set reads back unchanged.
float zoomRatioForProtocolPercent(const UvcParamRange& range, int32_t percent);
// Position of the range to a zoom ratio; 1.0 when the range is empty.
float zoomRatioForPosition(const UvcParamRange& range, int32_t position);
// The camera's zoom answer (its own minimum, maximum and current position) as a percentage.
int32_t zoomPercentFromAnswer(uint32_t min, uint32_t max, int32_t current);
// Position as a rounded percentage 0..100 of the range; 0 when the range is empty.
int normalizedZoomPercent(const UvcParamRange& range, int32_t position);

// Clamps to -1.0..1.0 and scales by the range maximum, truncating.
int32_t scaledMove(double fraction, int32_t rangeMax);

// Relative pan/tilt moves travel as direction and magnitude bytes; magnitudes beyond a signed byte are
// clamped to 127 so that a large range cannot wrap into the opposite direction.
platform::XuBlock panTiltRelativeBlock(int32_t pan, int32_t tilt);

struct SystemTime {
    uint32_t seconds = 0;
    uint32_t microseconds = 0;
    int32_t zone = 0;
};
// Advances a cached camera clock by the time elapsed since it was cached, carrying whole seconds.
SystemTime advanceSystemTime(SystemTime cached, int64_t elapsedNs);

} // namespace korvel
