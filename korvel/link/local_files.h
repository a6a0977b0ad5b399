#pragma once
// Host files of resource transfers: checksums, whole-file reads and a replacement that never leaves a
// partial file behind.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvel {

// CRC-32 (IEEE 802.3) of the whole file; empty when it cannot be read (missing, a directory, unreadable).
std::optional<uint32_t> fileCrc32(const std::string& path);

// The whole regular file, or empty when it cannot be read.
std::optional<std::vector<uint8_t>> readWholeFile(const std::string& path);

// Writes `bytes` to a temporary file beside `path` and renames it over `path`. On failure nothing is left
// behind and a file already at `path` is untouched. Returns true on success.
bool replaceFile(const std::string& path, const std::vector<uint8_t>& bytes);

} // namespace korvel
