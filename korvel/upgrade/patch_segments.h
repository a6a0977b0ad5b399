#pragma once
// Where a patch list cuts the images: at every offset the package names, and between them at most one
// segment step apart.
#include <cstdint>
#include <optional>
#include <vector>

namespace korvel {

// The largest segment: 0x6000000 bytes for product types 2 and 7, else 0x2000000.
uint32_t patchSegmentStep(int productType);

struct PatchSegment {
    uint32_t start;
    uint32_t len;
};

// Walks the offsets in order with a running end e = 0: for each offset f adds e + step, e + 2 * step, ...
// while below f, then f itself. An offset equal to the previous end adds nothing. Empty when an offset runs
// backwards, the step is 0, or the boundaries do not end exactly at imageLen (a tail left unpatched, or a
// segment past the image).
std::optional<std::vector<PatchSegment>> patchSegments(const std::vector<uint32_t>& offsets, uint32_t step,
                                                       uint64_t imageLen);

} // namespace korvel
