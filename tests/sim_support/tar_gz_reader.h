#pragma once
// Reads a log archive the way a user's archiver would: gzip-compressed tar only, every entry whole.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace korvel::test {

// Entry name -> content of the regular files (directories listed with no content); empty when the file is
// not a complete gzip-compressed tar archive.
std::optional<std::map<std::string, std::vector<uint8_t>>> readTarGz(const std::string& path);

} // namespace korvel::test
