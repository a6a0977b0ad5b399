#pragma once
// How the camera packs its logs: a gzip-compressed tar archive of a directory tree (or of one file), entry
// names relative to the camera's root as tar writes them ("log/ai/LogFac0.txt").
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace camsim {

// Packs the camera path `cameraPath` ("/log") found at `hostPath`; files whose camera paths are listed in
// `skip` stay out (an archive written into the tree it packs). Empty when the source does not exist or a
// file cannot be read.
std::optional<std::vector<uint8_t>> packTarGz(const std::filesystem::path& hostPath,
                                              const std::string& cameraPath,
                                              const std::vector<std::string>& skip = {});

} // namespace camsim
