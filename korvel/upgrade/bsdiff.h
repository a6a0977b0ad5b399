#pragma once
// The single patch file: the 16 characters "ENDSLEY/BSDIFF43", the new length as a 64-bit sign-and-magnitude
// number, then one bzip2 stream (block size 9) holding the difference steps.
#include <cstddef>
#include <cstdint>
#include <string>

namespace korvel {

inline constexpr char kSinglePatchMagic[16] = {'E', 'N', 'D', 'S', 'L', 'E', 'Y', '/',
                                               'B', 'S', 'D', 'I', 'F', 'F', '4', '3'};
inline constexpr size_t kSinglePatchHeaderLen = 24;

// Writes a single patch from old to new: 0, or -1 after a log line (the partial file is removed).
int bsdiffBuffers(const uint8_t* oldData, size_t oldLen, const uint8_t* newData, size_t newLen,
                  const std::string& patchPath);

// Reads both files whole and writes a single patch: 0, or non-zero after a log line.
int bsdiffFile(const std::string& oldPath, const std::string& newPath, const std::string& patchPath);

} // namespace korvel
