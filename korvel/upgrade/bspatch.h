#pragma once
// Applies a single patch ("ENDSLEY/BSDIFF43") to old data. Every control value is checked before it is used:
// lengths are never negative, the new position plus a length stays within the declared new length, and the
// old position stays within the old data, so a malformed or truncated patch is refused, never written out of
// bounds.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvel {

enum class BspatchResult {
    Ok = 0,
    BadHeader,  // too short, wrong magic or negative length
    TooLarge,   // the declared new length exceeds the caller's limit
    BadStream,  // the compressed body is corrupt
    Truncated,  // the body ends before the new data is complete
    BadControl, // a control value leaves the new or the old data
};

const char* bspatchResultText(BspatchResult r);

// Rebuilds the new data into `out` (resized to the declared length). maxNewLen bounds what a patch may
// declare, so that a few bytes cannot demand a huge allocation.
BspatchResult bspatchBuffers(const uint8_t* oldData, size_t oldLen, const uint8_t* patch, size_t patchLen,
                             std::vector<uint8_t>& out, size_t maxNewLen);

} // namespace korvel
