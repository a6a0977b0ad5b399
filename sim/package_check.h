#pragma once
// The checks the camera's updater makes on a package the host left on its storage before it installs
// anything, and what the package is: a renewed upgrade system (the camera package reduced to packet 0 and the
// chip's updater packet) or a main image. Written from the camera's side with its own tables; only the
// checksum functions and the header field offsets are shared with the host.
#include <cstdint>
#include <vector>

namespace camsim {

enum class PackageKind { Refused, UpgradeSystem, MainImage };

// `bytes` is the package; `installed` the image the camera runs now, whose model, variant and chip the
// package must carry (a camera takes no other product's firmware). Without an installed image any product
// passes.
PackageKind checkPackage(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& installed);

// The version in a package or image header (0 when the bytes carry no package header).
uint32_t packageVersion(const std::vector<uint8_t>& bytes);

} // namespace camsim
