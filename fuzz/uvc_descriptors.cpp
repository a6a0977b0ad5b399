// USB descriptors come from the device: the parser must stay inside the buffer whatever the lengths claim.
#include <cstddef>
#include <cstdint>

#include "korvel/platform/linux/uvc_descriptors.h"

using namespace korvel::platform::linux_backend;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const UvcTopology topology = parseUvcDescriptors(data, size);
    for (const auto& unit : topology.extensionUnits)
        (void)firstSelector(unit);
    (void)findExtensionUnit(topology, kCameraExtensionUnitGuid);
    (void)findExtensionUnit(topology, kCameraExtensionUnitGuid, 0);
    return 0;
}
