/*
 * Walks a raw USB descriptor stream and records three things: which video-control interfaces have
 * a camera terminal, which have a processing unit, and each extension unit they declare.
 * parseUvcDescriptors advances by each descriptor's own length byte and tracks the video-control
 * interface the walk is in. It hands the class-specific descriptors after that interface to
 * readVideoControlDescriptor. findExtensionUnit and firstSelector then query the result.
 */
#include "korvel/platform/linux/uvc_descriptors.h"

#include <algorithm>

#include "korvel/base/bytes.h"

namespace korvel::platform::linux_backend {

const UsbGuid kCameraExtensionUnitGuid = {0x91, 0x72, 0x1E, 0x9A, 0x43, 0x68, 0x83, 0x46,
                                          0x6D, 0x92, 0x39, 0xBC, 0x79, 0x06, 0xEE, 0x49};

namespace {

constexpr uint8_t kDescConfiguration = 0x02;
constexpr uint8_t kDescInterface = 0x04;
constexpr uint8_t kDescCsInterface = 0x24;
constexpr uint8_t kClassVideo = 0x0E;
constexpr uint8_t kSubclassVideoControl = 0x01;
constexpr uint8_t kVcInputTerminal = 0x02;
constexpr uint8_t kVcProcessingUnit = 0x05;
constexpr uint8_t kVcExtensionUnit = 0x06;
constexpr uint16_t kTerminalCamera = 0x0201;

// Smallest valid lengths, and the fixed part of an extension unit before its variable arrays.
constexpr size_t kInterfaceDescLength = 9;
constexpr size_t kInputTerminalMinLength = 8;
constexpr size_t kProcessingUnitMinLength = 8;
constexpr size_t kExtensionUnitMinLength = 24;

// Finds the entry for an interface or appends one, so an interface number met twice keeps a single
// entry. The returned reference is valid only until the next append.
VideoControlInterfaceInfo& interfaceEntry(UvcTopology& topology, uint8_t number) {
    auto it =
        std::find_if(topology.interfaces.begin(), topology.interfaces.end(),
                     [number](const VideoControlInterfaceInfo& i) { return i.interfaceNumber == number; });
    if (it != topology.interfaces.end()) return *it;
    topology.interfaces.push_back({number, false, false});
    return topology.interfaces.back();
}

// An extension unit: bUnitID, guid, bNumControls, bNrInPins (p), baSourceID[p], bControlSize (n),
// bmControls[n], iExtension. Null when the declared sizes do not fit in the descriptor.
std::optional<ExtensionUnitInfo> readExtensionUnit(const uint8_t* d, size_t length, uint8_t interfaceNumber) {
    if (length < kExtensionUnitMinLength) return std::nullopt;
    // Each check covers the bytes up to the next field read. With p pins and n control bytes, the
    // descriptor spans 24 + p + n bytes, the last being iExtension. For p = 1 and n = 2,
    // bControlSize is at byte 23 and bmControls at bytes 24 and 25.
    const size_t pins = d[21];
    if (length < kExtensionUnitMinLength + pins) return std::nullopt;
    const size_t controlSize = d[22 + pins];
    if (length < kExtensionUnitMinLength + pins + controlSize) return std::nullopt;
    ExtensionUnitInfo unit;
    unit.interfaceNumber = interfaceNumber;
    unit.unitId = d[3];
    std::copy(d + 4, d + 20, unit.guid.begin());
    unit.numControls = d[20];
    unit.controls.assign(d + 23 + pins, d + 23 + pins + controlSize);
    return unit;
}

void readVideoControlDescriptor(UvcTopology& topology, const uint8_t* d, size_t length,
                                uint8_t interfaceNumber) {
    if (length < 3) return;
    switch (d[2]) {
    case kVcInputTerminal:
        // wTerminalType sits at byte 4; only a camera terminal marks the interface.
        if (length >= kInputTerminalMinLength && getLe16(d + 4) == kTerminalCamera)
            interfaceEntry(topology, interfaceNumber).hasCameraTerminal = true;
        break;
    case kVcProcessingUnit:
        // bControlSize at byte 7 is followed by that many bytes and iProcessing.
        if (length >= kProcessingUnitMinLength && length >= 9u + d[7])
            interfaceEntry(topology, interfaceNumber).hasProcessingUnit = true;
        break;
    case kVcExtensionUnit:
        if (auto unit = readExtensionUnit(d, length, interfaceNumber))
            topology.extensionUnits.push_back(std::move(*unit));
        break;
    default:
        break;
    }
}

} // namespace

UvcTopology parseUvcDescriptors(const uint8_t* data, size_t size) {
    UvcTopology topology;
    int videoControlInterface =
        -1; // the interface whose descriptors are being read, when it is video control
    size_t pos = 0;
    while (pos < size) {
        const size_t length = data[pos];
        // A length below 2 would stall the walk or read a type byte that is not there, and a
        // length past the end would overrun the buffer. Either case stops the walk with complete
        // false.
        if (length < 2 || length > size - pos) {
            topology.complete = false;
            break;
        }
        const uint8_t* d = data + pos;
        switch (d[1]) {
        case kDescConfiguration:
            videoControlInterface = -1;
            break;
        case kDescInterface:
            videoControlInterface = -1;
            // bInterfaceNumber is at byte 2 and class and subclass at bytes 5 and 6. The entry is
            // created here so the interface is listed even when it declares no terminal or unit.
            if (length >= kInterfaceDescLength && d[5] == kClassVideo && d[6] == kSubclassVideoControl) {
                videoControlInterface = d[2];
                interfaceEntry(topology, d[2]);
            }
            break;
        case kDescCsInterface:
            // Class-specific descriptors belong to the interface descriptor before them, and those
            // after a non-video-control interface are skipped. Endpoint and other descriptors
            // leave the current interface unchanged.
            if (videoControlInterface >= 0)
                readVideoControlDescriptor(topology, d, length, static_cast<uint8_t>(videoControlInterface));
            break;
        default:
            break;
        }
        pos += length;
    }
    return topology;
}

std::optional<ExtensionUnitInfo> findExtensionUnit(const UvcTopology& topology, const UsbGuid& guid,
                                                   std::optional<uint8_t> interfaceNumber) {
    for (const auto& unit : topology.extensionUnits) {
        if (unit.guid == guid && (!interfaceNumber || unit.interfaceNumber == *interfaceNumber)) return unit;
    }
    return std::nullopt;
}

uint8_t firstSelector(const ExtensionUnitInfo& unit) {
    for (size_t byte = 0; byte < unit.controls.size(); ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            if (unit.controls[byte] & (1u << bit)) {
                // Bit n of byte b is selector b * 8 + n + 1, so controls {0x00, 0x04} give 8 + 2 +
                // 1 = 11. A first set bit past selector 255 gives 0.
                const size_t selector = byte * 8 + static_cast<size_t>(bit) + 1;
                return selector <= 255 ? static_cast<uint8_t>(selector) : 0;
            }
        }
    }
    return 0;
}

} // namespace korvel::platform::linux_backend
