// Gimbal presets and the boot position through Device against camsim, on every link and product form: what
// the host stores the camera keeps, and what the camera answers the host reads back.
#include <gtest/gtest.h>

#include <cstring>

#include "sim_support/device_rig.h"
#include "support/log_capture.h"

namespace korvel::test {
namespace {

// One parameter row: the name shown in test names and failure output, the simulated link, and the
// product type handed to startedRig.
struct LinkCase {
    const char* name;
    SimLink link;
    int productType;
};
// Lets gtest print a failing row by its name instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const LinkCase& c) {
    return out << c.name;
}

// pos5 and the other fields not set here keep PresetPosInfo's defaults. nameLen is the full strlen
// of the given name, while the copy is cut at one byte short of the buffer.
PresetPosInfo preset(int id, float pos1, float pos2, float pos3, float pos4, const char* name) {
    PresetPosInfo p;
    p.id = id;
    p.pos1 = pos1, p.pos2 = pos2, p.pos3 = pos3, p.pos4 = pos4;
    p.nameLen = static_cast<int32_t>(std::strlen(name));
    std::strncpy(p.name, name, sizeof p.name - 1);
    return p;
}

// Only the first four positions are compared. EXPECT_FLOAT_EQ allows a few units in the last
// place, so values that went through the float form and back still match.
void expectPositions(const PresetPosInfo& p, float pos1, float pos2, float pos3, float pos4) {
    EXPECT_FLOAT_EQ(p.pos1, pos1);
    EXPECT_FLOAT_EQ(p.pos2, pos2);
    EXPECT_FLOAT_EQ(p.pos3, pos3);
    EXPECT_FLOAT_EQ(p.pos4, pos4);
}

// Takes exactly count bytes of text, so the name needs no terminator. count must not be negative,
// or the size_t cast turns it into a huge length.
std::string nameOf(const DevDataArray& a) {
    return std::string(a.text, static_cast<size_t>(a.count));
}

class ProtocolPresets : public ::testing::TestWithParam<LinkCase> {};

// Runs a full preset life cycle on one camera: add two, list, read, rename, update, delete, read
// back through the callback, then list again to see the deletion.
TEST_P(ProtocolPresets, RoundTrip) {
    auto rig = startedRig(GetParam().link, GetParam().productType);
    ASSERT_TRUE(rig);
    Device& d = *rig->device;
    LogCapture log;

    PresetPosInfo door = preset(3, 1.5f, -2.25f, 0.5f, 10.0f, "door");
    ASSERT_EQ(d.aiAddGimbalPresetR(&door), 0);
    PresetPosInfo desk = preset(7, -1.0f, 0.25f, 3.0f, 0.0f, "desk");
    ASSERT_EQ(d.aiAddGimbalPresetR(&desk), 0);
    // One-way requests: the camera has them once the list (a request behind them) is answered.
    DevDataArray list;
    // The list query is answered, so the camera has handled both adds sent before it.
    ASSERT_EQ(d.aiGetGimbalPresetListR(&list, nullptr, nullptr, GetMethodSync), 0);
    ASSERT_EQ(list.count, 2);
    // The ids come back as 3 then 7, which here is both the add order and the id order.
    EXPECT_EQ(list.values[0], 3);
    EXPECT_EQ(list.values[1], 7);
    // at() throws if the camera never stored id 3, and the throw fails the test.
    EXPECT_EQ(rig->camera->gimbalPresets().at(3).name, "door");

    PresetPosInfo read;
    ASSERT_EQ(d.aiGetGimbalPresetInfoWithIdR(&read, 3, nullptr, nullptr, GetMethodSync), 0);
    EXPECT_EQ(read.id, 3);
    expectPositions(read, 1.5f, -2.25f, 0.5f, 10.0f);

    DevDataArray name;
    // Rename first, then read the name back, so the answer must carry the new text rather than
    // "door".
    ASSERT_EQ(d.aiSetGimbalPresetNameWithIdR("front door", 3), 0);
    ASSERT_EQ(d.aiGetGimbalPresetNameWithIdR(&name, 3, nullptr, nullptr, GetMethodSync), 0);
    EXPECT_EQ(nameOf(name), "front door");

    // Only pos4 changes, from 10 to -10. The async read below checks that the update replaced the
    // stored position.
    door.pos4 = -10.0f;
    ASSERT_EQ(d.aiUpdGimbalPresetR(&door), 0);
    ASSERT_EQ(d.aiDelGimbalPresetR(7), 0);

    // Read back through the engine's callback path on the loop thread.
    std::atomic<bool> delivered{false};
    // The callback writes result and async before it sets the atomic flag. The test reads them
    // only after the flag is seen, so those plain writes are visible on this thread.
    PresetPosInfo async;
    // Starts at 0xFF so that a callback that never wrote the code fails the check below 0x80.
    uint8_t result = 0xFF;
    // The block holds a result byte, then the PresetPosInfo bytes copied as they lie in memory.
    auto callback = [&](void*, const void* block) {
        result = static_cast<const uint8_t*>(block)[0];
        std::memcpy(&async, static_cast<const uint8_t*>(block) + 1, sizeof async);
        delivered = true;
    };
    // No output pointer: in async mode the result arrives only through the callback.
    ASSERT_EQ(d.aiGetGimbalPresetInfoWithIdR(nullptr, 3, callback, nullptr, GetMethodAsync), 0);
    ASSERT_TRUE(eventually([&] { return delivered.load(); }));
    EXPECT_LT(result, 0x80);
    EXPECT_FLOAT_EQ(async.pos4, -10.0f);

    ASSERT_EQ(d.aiGetGimbalPresetListR(&list, nullptr, nullptr, GetMethodSync), 0);
    EXPECT_EQ(list.count, 1);
    // Id 7 was deleted, so the camera answers with its error and the call returns -1.
    EXPECT_EQ(d.aiGetGimbalPresetInfoWithIdR(&read, 7, nullptr, nullptr, GetMethodSync), -1);
}

TEST_P(ProtocolPresets, BootPositionRoundTrip) {
    auto rig = startedRig(GetParam().link, GetParam().productType);
    ASSERT_TRUE(rig);
    Device& d = *rig->device;
    // The boot position is a preset with id 0 and an empty name. Only its four positions are
    // checked on the way back.
    ASSERT_EQ(d.aiSetGimbalBootPosR(preset(0, 20.0f, -5.5f, 1.25f, 2.0f, "")), 0);
    PresetPosInfo read;
    ASSERT_EQ(d.aiGetGimbalBootPosR(&read, nullptr, nullptr, GetMethodSync), 0);
    expectPositions(read, 20.0f, -5.5f, 1.25f, 2.0f);
}

// Five rows: products 3 and 2 over the network and USB, and product 3 over MTP. The lambda names
// each test after its row, for example RoundTrip/usb_wren2.
INSTANTIATE_TEST_SUITE_P(Links, ProtocolPresets,
                         ::testing::Values(LinkCase{"net_kiteair", SimLink::Net, 3},
                                           LinkCase{"net_wren2", SimLink::Net, 2},
                                           LinkCase{"usb_wren2", SimLink::Usb, 2},
                                           LinkCase{"usb_kiteair", SimLink::Usb, 3},
                                           LinkCase{"mtp_kiteair", SimLink::Mtp, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// Version 2 USB products keep their presets behind extension-unit control 7, and their boot position in the
// memory-order form.
TEST(ExtensionUnitPresets, AddQueryDeleteOnAVersionTwoCamera) {
    // Product type 0 over USB is the version 2 camera.
    auto rig = startedRig(SimLink::Usb, 0);
    ASSERT_TRUE(rig);
    Device& d = *rig->device;
    LogCapture log;
    PresetPosInfo p = preset(5, 1.5f, -2.25f, 0.0f, 300.0f, "abc");
    ASSERT_EQ(d.aiAddGimbalPresetR(&p), 0);
    PresetPosInfo read;
    ASSERT_EQ(d.aiGetGimbalPresetInfoWithIdR(&read, 5, nullptr, nullptr, GetMethodSync), 0);
    EXPECT_EQ(read.id, 5);
    expectPositions(read, 1.5f, -2.25f, 0.0f, 300.0f);
    EXPECT_STREQ(read.name, "abc");
    ASSERT_EQ(d.aiDelGimbalPresetR(5), 0);
    // After the delete the query still returns 0, but it fills in id 255 and logs that the preset
    // is missing.
    ASSERT_EQ(d.aiGetGimbalPresetInfoWithIdR(&read, 5, nullptr, nullptr, GetMethodSync), 0);
    EXPECT_EQ(read.id, 255);
    EXPECT_TRUE(log.contains("Preset not present 1", 300));

    // The same boot position as in the protocol test. Only pos2 is checked here.
    ASSERT_EQ(d.aiSetGimbalBootPosR(preset(0, 20.0f, -5.5f, 1.25f, 2.0f, "")), 0);
    ASSERT_EQ(d.aiGetGimbalBootPosR(&read, nullptr, nullptr, GetMethodSync), 0);
    EXPECT_FLOAT_EQ(read.pos2, -5.5f);
}

} // namespace
} // namespace korvel::test
