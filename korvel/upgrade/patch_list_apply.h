#pragma once
// Applies a patch list to an image, as the camera's upgrade system does: each segment's single patch turns
// the segment of the old image into the segment of the new one; bytes outside every segment stay as they
// are.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvel {

// Fills `out` with the patched image: true, or false with the reason in `why` (a bad list, a segment outside
// the image, a patch whose MD5 or declared length does not fit, or a patch that does not apply).
bool applyPatchList(const uint8_t* image, size_t imageLen, const uint8_t* list, size_t listLen,
                    std::vector<uint8_t>& out, std::string* why = nullptr);

} // namespace korvel
