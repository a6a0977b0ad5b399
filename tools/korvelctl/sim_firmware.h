#pragma once
// The firmware of korvelctl's simulated cameras: the package each comes with installed, and packages of other
// versions in the same layout, so that an upgrade to one patches a small difference, as between two releases.
#include <cstdint>
#include <string>
#include <vector>

namespace korvelctl {

// Product type of the simulated cameras (its status changes become notifications) and the version they run.
constexpr int kSimProduct = 3;
constexpr uint32_t kSimInstalledVersion = 0x01020304;

struct SimFirmware {
    std::string fileName; // the name the package must have: model_variant_chip_a.b.c.d.bin
    std::vector<uint8_t> bytes;
};

// The package of `version` for the simulated cameras; empty bytes when their identity cannot be read.
SimFirmware simFirmwarePackage(uint32_t version);

} // namespace korvelctl
