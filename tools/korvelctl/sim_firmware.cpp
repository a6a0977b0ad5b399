#include "korvelctl/sim_firmware.h"

#include <array>

#include "korvel/device/identity.h"
#include "korvel/upgrade/package_format.h"
#include "sim/camera_config.h"
#include "sim/firmware_package.h"

namespace korvelctl {

SimFirmware simFirmwarePackage(uint32_t version) {
    // The model, variant and chip the host reads from a simulated camera's information answer.
    Device::DevInfo info;
    const std::vector<uint8_t> answer = camsim::makeDevInfo(kSimProduct, version, {});
    if (!korvel::parseDevInfo(answer.data(), answer.size(), info)) return {};
    camsim::PackageSpec spec;
    spec.model = info.productName;
    spec.variant = info.firmwareType;
    spec.chip = info.platform;
    spec.version = version;
    // Versions differ in a few bytes of the main packet and in the small ones, as a release differs. The
    // updater's packet carries one of the ids chips use for it (7, 9, 10): carry all three.
    const auto seed = static_cast<uint8_t>(version ^ version >> 8 ^ version >> 16 ^ version >> 24);
    std::vector<uint8_t> main = camsim::patternBytes(48000, 1);
    for (size_t i = 0; i < main.size(); i += 997)
        main[i] = static_cast<uint8_t>(main[i] + seed);
    spec.modules = {{korvel::camModuleIdForModel(spec.model),
                     camsim::buildCameraPackage({{0, main},
                                                 {7, camsim::patternBytes(3000, seed)},
                                                 {9, camsim::patternBytes(3000, seed + 1)},
                                                 {10, camsim::patternBytes(3000, seed + 2)}})}};
    return {camsim::packageFileName(spec), camsim::buildPackage(spec)};
}

} // namespace korvelctl
