#pragma once
// Whole files in memory: the images and patches of an upgrade are read and written in one piece.
#include <cstdint>
#include <string>
#include <vector>

namespace korvel {

// False when the file cannot be opened or read to its end.
bool readFileBytes(const std::string& path, std::vector<uint8_t>& out);
// Creates or truncates the file and writes all bytes; false on any failure.
bool writeFileBytes(const std::string& path, const uint8_t* data, size_t len);

} // namespace korvel
