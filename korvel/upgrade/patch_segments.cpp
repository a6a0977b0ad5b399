/*
 * Turns the package's offsets into segment boundaries for the patch list, checking that they never
 * fall and that they reach the image's end.
 */
#include "korvel/upgrade/patch_segments.h"

#include "korvel/log/log.h"

namespace korvel {

uint32_t patchSegmentStep(int productType) {
    return (productType == 2 || productType == 7) ? 0x6000000u : 0x2000000u;
}

std::optional<std::vector<PatchSegment>> patchSegments(const std::vector<uint32_t>& offsets, uint32_t step,
                                                       uint64_t imageLen) {
    if (step == 0) return std::nullopt;
    std::vector<PatchSegment> segments;
    uint64_t e = 0;
    for (uint32_t f : offsets) {
        if (f < e) {
            KLOGE("segment offset 0x%x runs backwards from 0x%llx", f, static_cast<unsigned long long>(e));
            return std::nullopt;
        }
        uint64_t start = e;
        // Steps count from the previous offset, not from zero: with step 0x2000000, offsets
        // {0x1000, 0x5000000} and imageLen 0x5000000 this gives {0, 0x1000}, {0x1000, 0x2000000},
        // {0x2001000, 0x2000000}, {0x4001000, 0xFFF000}.
        for (uint64_t b = e + step; b < f; b += step) {
            segments.push_back({static_cast<uint32_t>(start), static_cast<uint32_t>(b - start)});
            start = b;
        }
        if (f > start) segments.push_back({static_cast<uint32_t>(start), static_cast<uint32_t>(f - start)});
        e = f;
    }
    // With no offsets e stays 0, so only an empty image passes, and it yields no segments.
    if (e != imageLen) {
        KLOGE("segments end at 0x%llx, the image at 0x%llx", static_cast<unsigned long long>(e),
              static_cast<unsigned long long>(imageLen));
        return std::nullopt;
    }
    return segments;
}

} // namespace korvel
