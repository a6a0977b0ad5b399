#pragma once
// The sorted suffixes of the old data that the difference search walks: entry 0 is the empty suffix (its
// position is the data length), entries 1..n come from libdivsufsort.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvel {

// 32-bit positions serve data below 2 GiB; larger data takes the 64-bit variant of the library.
bool buildSuffixArray(const uint8_t* data, size_t len, std::vector<int32_t>& sa);
bool buildSuffixArray(const uint8_t* data, size_t len, std::vector<int64_t>& sa);

// The largest length the 32-bit array can index (the empty suffix takes one slot).
inline constexpr size_t kSuffixArray32Max = 0x7FFFFFFE;

} // namespace korvel
