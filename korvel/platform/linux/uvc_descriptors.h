#pragma once
// Reads the video-control topology of a USB device from its raw descriptors (the sysfs `descriptors` file:
// the device descriptor followed by the configuration descriptors as the device sent them). The bytes come
// from the device, so every length is checked before it is trusted.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace korvel::platform::linux_backend {

using UsbGuid = std::array<uint8_t, 16>;

// The camera's vendor extension unit {9A1E7291-6843-4683-6D92-39BC7906EE49}, in descriptor byte order
// (first three fields little-endian, the last eight bytes as written).
extern const UsbGuid kCameraExtensionUnitGuid;

struct ExtensionUnitInfo {
    uint8_t interfaceNumber = 0; // the video-control interface that declares it
    uint8_t unitId = 0;
    UsbGuid guid{};
    uint8_t numControls = 0;
    std::vector<uint8_t> controls; // bmControls: bit n set = selector n + 1 exists
};

struct VideoControlInterfaceInfo {
    uint8_t interfaceNumber = 0;
    bool hasCameraTerminal = false;
    bool hasProcessingUnit = false;
};

struct UvcTopology {
    std::vector<VideoControlInterfaceInfo> interfaces;
    std::vector<ExtensionUnitInfo> extensionUnits;
    // False when the walk met a malformed descriptor and stopped early; what was read before stays valid.
    bool complete = true;
};

UvcTopology parseUvcDescriptors(const uint8_t* data, size_t size);

// The first extension unit with this GUID, limited to one video-control interface when one is given.
std::optional<ExtensionUnitInfo> findExtensionUnit(const UvcTopology& topology, const UsbGuid& guid,
                                                   std::optional<uint8_t> interfaceNumber = std::nullopt);

// The first selector the unit declares (1-based), or 0 when it declares none.
uint8_t firstSelector(const ExtensionUnitInfo& unit);

} // namespace korvel::platform::linux_backend
