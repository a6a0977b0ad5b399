#include "korvel/platform/linux/uvc_descriptors.h"

#include <gtest/gtest.h>

#include <initializer_list>

using namespace korvel::platform::linux_backend;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A camera's descriptors as the device sends them, written out by hand: device, configuration, interface
// association, video control (interface 0), video streaming (interface 1), audio control (interface 2).
const Bytes kDevice = {0x12, 0x01, 0x00, 0x02, 0xEF, 0x02, 0x01, 0x40, 0x64,
                       0x35, 0xF6, 0xFE, 0x00, 0x01, 0x01, 0x02, 0x03, 0x01};
const Bytes kConfig = {0x09, 0x02, 0xC2, 0x00, 0x03, 0x01, 0x00, 0x80, 0xFA};
const Bytes kAssociation = {0x08, 0x0B, 0x00, 0x02, 0x0E, 0x03, 0x00, 0x02};
const Bytes kVcInterface0 = {0x09, 0x04, 0x00, 0x00, 0x01, 0x0E, 0x01, 0x00, 0x02};
const Bytes kVcHeader = {0x0D, 0x24, 0x01, 0x00, 0x01, 0x6D, 0x00, 0x80, 0x8D, 0x5B, 0x00, 0x01, 0x01};
// Input terminal 1 of type 0x0201 (camera), three control bytes.
const Bytes kCameraTerminal = {0x12, 0x24, 0x02, 0x01, 0x01, 0x02, 0x00, 0x00, 0x00,
                               0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x0E, 0x20, 0x00};
// Processing unit 2 fed by 1, two control bytes.
const Bytes kProcessingUnit = {0x0B, 0x24, 0x05, 0x02, 0x01, 0x00, 0x40, 0x02, 0x5B, 0x17, 0x00};
// Extension unit 3 of another vendor: sixteen controls, one input pin, two control bytes.
const Bytes kOtherUnit = {0x1B, 0x24, 0x06, 0x03, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA,
                          0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00, 0x10, 0x01, 0x02, 0x02, 0xFF, 0xFF, 0x00};
// Extension unit 4 {9A1E7291-6843-4683-6D92-39BC7906EE49}: seven controls (selectors 1..7), one pin (3).
const Bytes kCameraUnit = {0x1A, 0x24, 0x06, 0x04, 0x91, 0x72, 0x1E, 0x9A, 0x43, 0x68, 0x83, 0x46, 0x6D,
                           0x92, 0x39, 0xBC, 0x79, 0x06, 0xEE, 0x49, 0x07, 0x01, 0x03, 0x01, 0x7F, 0x00};
const Bytes kOutputTerminal = {0x09, 0x24, 0x03, 0x05, 0x01, 0x01, 0x00, 0x04, 0x00};
const Bytes kInterruptEndpoint = {0x07, 0x05, 0x83, 0x03, 0x10, 0x00, 0x06, 0x05, 0x25, 0x03, 0x10, 0x00};
const Bytes kVsInterface1 = {0x09, 0x04, 0x01, 0x00, 0x00, 0x0E, 0x02, 0x00, 0x00};
// Motion-JPEG format: class-specific subtype 6 again, but in a streaming interface.
const Bytes kMjpegFormat = {0x0B, 0x24, 0x06, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00};
const Bytes kAcInterface2 = {0x09, 0x04, 0x02, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00};
// Audio feature unit: class-specific subtype 6 in an audio interface.
const Bytes kFeatureUnit = {0x09, 0x24, 0x06, 0x02, 0x01, 0x01, 0x01, 0x02, 0x00};

Bytes cameraDescriptors(const Bytes& units) {
    return join({kDevice, kConfig, kAssociation, kVcInterface0, kVcHeader, kCameraTerminal, kProcessingUnit,
                 units, kOutputTerminal, kInterruptEndpoint, kVsInterface1, kMjpegFormat, kAcInterface2,
                 kFeatureUnit});
}

UvcTopology parse(const Bytes& bytes) {
    return parseUvcDescriptors(bytes.data(), bytes.size());
}

} // namespace

TEST(UvcDescriptors, FindsTheCameraUnitAmongSeveral) {
    const auto topology = parse(cameraDescriptors(join({kOtherUnit, kCameraUnit})));
    EXPECT_TRUE(topology.complete);
    // Only the two video-control extension units: the streaming format and the audio unit share subtype 6.
    ASSERT_EQ(topology.extensionUnits.size(), 2u);
    const auto unit = findExtensionUnit(topology, kCameraExtensionUnitGuid);
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->unitId, 4);
    EXPECT_EQ(unit->interfaceNumber, 0);
    EXPECT_EQ(unit->numControls, 7);
    EXPECT_EQ(unit->controls, Bytes{0x7F});
    EXPECT_EQ(firstSelector(*unit), 1);

    ASSERT_EQ(topology.interfaces.size(), 1u);
    EXPECT_EQ(topology.interfaces[0].interfaceNumber, 0);
    EXPECT_TRUE(topology.interfaces[0].hasCameraTerminal);
    EXPECT_TRUE(topology.interfaces[0].hasProcessingUnit);
}

TEST(UvcDescriptors, CameraWithoutTheUnit) {
    const auto topology = parse(cameraDescriptors(kOtherUnit));
    EXPECT_TRUE(topology.complete);
    EXPECT_FALSE(findExtensionUnit(topology, kCameraExtensionUnitGuid));
    EXPECT_TRUE(findExtensionUnit(topology, topology.extensionUnits.at(0).guid));
}

TEST(UvcDescriptors, UnitIsLookedUpInTheRequestedInterface) {
    // A second function: video control interface 3 with its own unit 9 of the same GUID.
    Bytes secondUnit = kCameraUnit;
    secondUnit[3] = 0x09;
    const Bytes secondInterface = {0x09, 0x04, 0x03, 0x00, 0x00, 0x0E, 0x01, 0x00, 0x00};
    const auto topology =
        parse(join({cameraDescriptors(kCameraUnit), secondInterface, kVcHeader, secondUnit}));
    EXPECT_EQ(findExtensionUnit(topology, kCameraExtensionUnitGuid)->unitId, 4);
    EXPECT_EQ(findExtensionUnit(topology, kCameraExtensionUnitGuid, 3)->unitId, 9);
    EXPECT_FALSE(findExtensionUnit(topology, kCameraExtensionUnitGuid, 1));
    EXPECT_FALSE(topology.interfaces.at(1).hasCameraTerminal);
}

TEST(UvcDescriptors, FirstSelectorSkipsEmptyControlBytes) {
    ExtensionUnitInfo unit;
    unit.controls = {0x00, 0x00};
    EXPECT_EQ(firstSelector(unit), 0);
    unit.controls = {0x00, 0x04};
    EXPECT_EQ(firstSelector(unit), 11);
}

TEST(UvcDescriptors, MalformedInputIsBoundedByItsLengths) {
    struct Case {
        const char* what;
        Bytes units;
        bool complete;
        bool found;
    };
    auto withByte = [](Bytes d, size_t at, uint8_t value) {
        d[at] = value;
        return d;
    };
    const Bytes cut = Bytes(kCameraUnit.begin(), kCameraUnit.begin() + 12);
    const Case cases[] = {
        {"unit cut short at the end of the data", {}, false, false},
        {"zero length stops the walk", {0x00, 0x24, 0x06}, false, false},
        {"length one stops the walk", {0x01, 0x24}, false, false},
        {"unit claims more pins than its length holds", withByte(kCameraUnit, 21, 200), true, false},
        {"unit claims more control bytes than its length holds", withByte(kCameraUnit, 23, 9), true, false},
        {"unit shorter than its fixed part",
         withByte(Bytes(kCameraUnit.begin(), kCameraUnit.begin() + 23), 0, 23), true, false},
        {"valid unit after a lying one", join({withByte(kOtherUnit, 21, 200), kCameraUnit}), true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The first case ends the data inside the unit; the others embed the unit in a whole camera.
        const Bytes bytes =
            c.units.empty() ? join({kDevice, kConfig, kVcInterface0, cut}) : cameraDescriptors(c.units);
        const auto topology = parse(bytes);
        EXPECT_EQ(topology.complete, c.complete);
        EXPECT_EQ(findExtensionUnit(topology, kCameraExtensionUnitGuid).has_value(), c.found);
    }
}

TEST(UvcDescriptors, LengthPastTheEndKeepsWhatCameBefore) {
    Bytes bytes = cameraDescriptors(kCameraUnit);
    bytes.push_back(0x40); // claims 64 bytes, has 1
    const auto topology = parse(bytes);
    EXPECT_FALSE(topology.complete);
    EXPECT_TRUE(findExtensionUnit(topology, kCameraExtensionUnitGuid));
}

TEST(UvcDescriptors, UnitsOutsideVideoControlAreIgnored) {
    // The camera's unit placed in the streaming interface is not a video-control unit.
    const auto topology = parse(join({kDevice, kConfig, kVsInterface1, kCameraUnit}));
    EXPECT_TRUE(topology.extensionUnits.empty());
    EXPECT_TRUE(topology.interfaces.empty());
    EXPECT_TRUE(parse({}).complete);
}
