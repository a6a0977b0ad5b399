// The host's AI, gimbal and system operations against the camera's side, on each link and protocol version:
// what the host stores the camera keeps, and what the camera answers the host reads back. Both sides' bytes
// are pinned by hand-worked vectors in their own suites; this checks that they agree.
#include <gtest/gtest.h>

#include <cstring>

#include "camsim_target.h"
#include "korvel/commands/ai_commands.h"
#include "korvel/commands/gimbal_commands.h"
#include "korvel/commands/system_commands.h"
#include "korvel/protocol/frame_token.h"
#include "support/log_capture.h"

using namespace camsim;
using namespace camsim::test;
using korvel::AiCommands;
using korvel::GimbalCommands;
using korvel::SystemCommands;

namespace {

// One camera setup per case: a label for SCOPED_TRACE, and the product type and link passed to
// makeCameraConfig.
struct LinkCase {
    const char* name;
    int productType;
    Link link;
};
// Every protocol-3 link, with two network and two USB products.
const LinkCase kLinks[] = {
    {"V3 network, product 3", 3, Link::Network}, {"V3 network, product 2", 2, Link::Network},
    {"V3 USB, product 2", 2, Link::Usb},         {"V3 USB, product 3", 3, Link::Usb},
    {"V3 MTP, product 7", 7, Link::Mtp},
};

class AiCrossCheck : public ::testing::Test {
protected:
    // Sets the same frame token before each test, so no test depends on what an earlier one left.
    void SetUp() override { korvel::setFrameToken({0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6}); }
    korvel::test::LogCapture log;
};

// Copies at most sizeof name - 1 bytes, so a longer name is cut while nameLen still holds its full
// length; the callers pass short names.
PresetPosInfo preset(int id, float pos1, float pos2, float pos3, float pos4, const char* name) {
    PresetPosInfo p;
    p.id = id;
    p.pos1 = pos1, p.pos2 = pos2, p.pos3 = pos3, p.pos4 = pos4;
    p.nameLen = static_cast<int32_t>(std::strlen(name));
    std::strncpy(p.name, name, sizeof p.name - 1);
    return p;
}

// Takes count bytes from text, so the name needs no terminating zero.
std::string nameOf(const DevDataArray& a) {
    return std::string(a.text, static_cast<size_t>(a.count));
}

} // namespace

// On each link two presets are added, listed as 3 then 7, read, renamed, moved and deleted; the
// camera's table, keyed by id, must match what the host sent.
TEST_F(AiCrossCheck, GimbalPresetsRoundTripOnEveryLink) {
    for (const LinkCase& l : kLinks) {
        SCOPED_TRACE(l.name);
        Camera cam(makeCameraConfig(l.productType, 1, l.link));
        CamsimTarget target(cam);
        AiCommands ai(target);

        PresetPosInfo first = preset(3, 1.5f, -2.25f, 0.5f, 10.0f, "door");
        ASSERT_EQ(ai.aiAddGimbalPresetR(&first), 0);
        PresetPosInfo second = preset(7, -1.0f, 0.25f, 3.0f, 0.0f, "desk");
        ASSERT_EQ(ai.aiAddGimbalPresetR(&second), 0);
        ASSERT_EQ(cam.gimbalPresets().size(), 2u);
        EXPECT_EQ(cam.gimbalPresets().at(3).name, "door");

        DevDataArray list;
        ASSERT_EQ(ai.aiGetGimbalPresetListR(&list, nullptr, nullptr, GetMethodSync), 0);
        ASSERT_EQ(list.count, 2);
        EXPECT_EQ(list.values[0], 3);
        EXPECT_EQ(list.values[1], 7);

        PresetPosInfo read;
        ASSERT_EQ(ai.aiGetGimbalPresetInfoWithIdR(&read, 3, nullptr, nullptr, GetMethodSync), 0);
        EXPECT_EQ(read.id, 3);
        EXPECT_FLOAT_EQ(read.pos1, 1.5f);
        EXPECT_FLOAT_EQ(read.pos2, -2.25f);
        EXPECT_FLOAT_EQ(read.pos3, 0.5f);
        EXPECT_FLOAT_EQ(read.pos4, 10.0f);
        // The query carries the name on the network and MTP links; the USB link asks for it separately.
        if (l.link != Link::Usb) {
            EXPECT_STREQ(read.name, "door");
        }

        DevDataArray name;
        ASSERT_EQ(ai.aiGetGimbalPresetNameWithIdR(&name, 3, nullptr, nullptr, GetMethodSync), 0);
        EXPECT_EQ(nameOf(name), "door");
        ASSERT_EQ(ai.aiSetGimbalPresetNameWithIdR("front door", 3), 0);
        ASSERT_EQ(ai.aiGetGimbalPresetNameWithIdR(&name, 3, nullptr, nullptr, GetMethodSync), 0);
        EXPECT_EQ(nameOf(name), "front door");

        // The update resends the first preset with only pos4 changed; id 3 selects which stored
        // preset it replaces.
        first.pos4 = -10.0f;
        ASSERT_EQ(ai.aiUpdGimbalPresetR(&first), 0);
        ASSERT_EQ(ai.aiGetGimbalPresetInfoWithIdR(&read, 3, nullptr, nullptr, GetMethodSync), 0);
        EXPECT_FLOAT_EQ(read.pos4, -10.0f);

        ASSERT_EQ(ai.aiDelGimbalPresetR(3), 0);
        ASSERT_EQ(ai.aiGetGimbalPresetListR(&list, nullptr, nullptr, GetMethodSync), 0);
        EXPECT_EQ(list.count, 1);
        // On these links reading a deleted id is an error, -1, unlike the protocol-2 products
        // below.
        EXPECT_EQ(ai.aiGetGimbalPresetInfoWithIdR(&read, 3, nullptr, nullptr, GetMethodSync), -1);
    }
}

// Products 0 and 1 over USB use protocol 2; their read returns the name with the positions, and
// after a delete it still succeeds but reports id 255.
TEST_F(AiCrossCheck, ExtensionUnitPresetsOfVersionTwoProducts) {
    for (int product : {0, 1}) {
        SCOPED_TRACE(product);
        Camera cam(makeCameraConfig(product, 1, Link::Usb));
        CamsimTarget target(cam);
        AiCommands ai(target);
        PresetPosInfo p = preset(5, 1.5f, -2.25f, 0.0f, 300.0f, "abc");
        ASSERT_EQ(ai.aiAddGimbalPresetR(&p), 0);
        PresetPosInfo read;
        ASSERT_EQ(ai.aiGetGimbalPresetInfoWithIdR(&read, 5, nullptr, nullptr, GetMethodSync), 0);
        EXPECT_EQ(read.id, 5);
        EXPECT_FLOAT_EQ(read.pos1, 1.5f);
        EXPECT_FLOAT_EQ(read.pos2, -2.25f);
        EXPECT_FLOAT_EQ(read.pos4, 300.0f);
        EXPECT_STREQ(read.name, "abc");
        ASSERT_EQ(ai.aiDelGimbalPresetR(5), 0);
        ASSERT_EQ(ai.aiGetGimbalPresetInfoWithIdR(&read, 5, nullptr, nullptr, GetMethodSync), 0);
        EXPECT_EQ(read.id, 255);
    }
}

// The boot position is a preset with id 0 and no name; only the four positions are compared, on
// both protocol versions.
TEST_F(AiCrossCheck, BootPositionRoundTrip) {
    const LinkCase links[] = {
        {"V3 network, product 3", 3, Link::Network}, {"V3 network, product 2", 2, Link::Network},
        {"V3 USB, product 3", 3, Link::Usb},         {"V3 MTP, product 7", 7, Link::Mtp},
        {"V2 USB, product 0", 0, Link::Usb},
    };
    for (const LinkCase& l : links) {
        SCOPED_TRACE(l.name);
        Camera cam(makeCameraConfig(l.productType, 1, l.link));
        CamsimTarget target(cam);
        AiCommands ai(target);
        ASSERT_EQ(ai.aiSetGimbalBootPosR(preset(0, 20.0f, -5.5f, 1.25f, 2.0f, "")), 0);
        PresetPosInfo read;
        ASSERT_EQ(ai.aiGetGimbalBootPosR(&read, nullptr, nullptr, GetMethodSync), 0);
        EXPECT_FLOAT_EQ(read.pos1, 20.0f);
        EXPECT_FLOAT_EQ(read.pos2, -5.5f);
        EXPECT_FLOAT_EQ(read.pos3, 1.25f);
        EXPECT_FLOAT_EQ(read.pos4, 2.0f);
    }
}

// The camera's defaults: tracking on at zoom 1.0; gimbal values 3, 4, 5 are 12.5, -3.5 and 0.5.
TEST_F(AiCrossCheck, AiStatusGimbalStateAndAttitude) {
    // Only USB links, including one protocol-2 product.
    const LinkCase links[] = {
        {"V3 USB, product 2", 2, Link::Usb},
        {"V3 USB, product 3", 3, Link::Usb},
        {"V2 USB, product 1", 1, Link::Usb},
    };
    for (const LinkCase& l : links) {
        SCOPED_TRACE(l.name);
        Camera cam(makeCameraConfig(l.productType, 1, l.link));
        CamsimTarget target(cam);
        AiCommands ai(target);
        GimbalCommands gimbal(target);
        AiStatus status;
        ASSERT_EQ(ai.aiGetAiStatusR(&status, nullptr, nullptr, GetMethodSync), 0);
        EXPECT_TRUE(status.flag0);
        EXPECT_FLOAT_EQ(status.zoomRatio, 1.0f);
        float xyz[3] = {};
        ASSERT_EQ(gimbal.gimbalGetAttitudeInfoR(xyz, nullptr, nullptr, GetMethodSync), 0);
        EXPECT_FLOAT_EQ(xyz[0], 12.5f);
        EXPECT_FLOAT_EQ(xyz[1], -3.5f);
        EXPECT_FLOAT_EQ(xyz[2], 0.5f);
        if (!cam.v3()) continue; // version 2 frames have no number for the state
        AiGimbalStateInfo state;
        ASSERT_EQ(ai.aiGetGimbalStateR(&state, nullptr, nullptr, GetMethodSync), 0);
        // State values 3 and 4 hold the same two numbers as the attitude's first two.
        EXPECT_FLOAT_EQ(state.values[3], 12.5f);
        EXPECT_FLOAT_EQ(state.values[4], -3.5f);
    }

    // Elsewhere than USB an asynchronous read asks the camera: words 1 to 8 of its answer.
    Camera cam(makeCameraConfig(3, 1, Link::Mtp));
    CamsimTarget target(cam);
    AiCommands ai(target);
    AiGimbalStateInfo seen;
    // The block starts with one byte below 0x80 followed by the state words, which are copied into
    // seen. The check after the call expects the callback to have run before aiGetGimbalStateR
    // returns.
    auto callback = [&seen](void*, const void* block) {
        ASSERT_LT(static_cast<const uint8_t*>(block)[0], 0x80);
        std::memcpy(&seen, static_cast<const uint8_t*>(block) + 1, sizeof seen);
    };
    // No output struct is passed; the answer arrives only through the callback.
    ASSERT_EQ(ai.aiGetGimbalStateR(nullptr, callback, nullptr, GetMethodAsync), 0);
    // An exact comparison holds since the words are copied unchanged and 0.5 is exact in a float.
    EXPECT_EQ(seen.values[5], 0.5f);
}

TEST_F(AiCrossCheck, SystemManagementAndUpgradeRequests) {
    // One MTP camera; each setter is followed by the matching getter.
    Camera cam(makeCameraConfig(3, 1, Link::Mtp));
    CamsimTarget target(cam);
    SystemCommands sys(target);

    ASSERT_EQ(sys.sysMgSetBuzzerDisabledR(), 0);
    // Starting from Enabled, and the brightness below from 0, makes sure the reads overwrite the
    // values rather than leave them.
    DevBuzzerStatus buzzer = DevBuzzerEnabled;
    ASSERT_EQ(sys.sysMgGetBuzzerEnabledR(buzzer), 0);
    EXPECT_EQ(buzzer, DevBuzzerDisabled);

    ASSERT_EQ(sys.sysMgSetLedBrightnessR(70), 0);
    unsigned char brightness = 0;
    ASSERT_EQ(sys.sysMgGetLedBrightnessR(brightness), 0);
    EXPECT_EQ(brightness, 70);

    ASSERT_EQ(sys.sysMgSetDeviceNameR("Studio camera"), 0);
    std::string name;
    ASSERT_EQ(sys.sysMgGetDeviceNameR(name), 0);
    EXPECT_EQ(name, "Studio camera");

    WifiInfo wifi;
    ASSERT_EQ(sys.sysMgGetApStatus(&wifi), 0);
    EXPECT_EQ(wifi.apText1, cam.config().apStatus.ssid);
    EXPECT_EQ(wifi.apText2, cam.config().apStatus.text2);

    // The upgrade indication returns 1 on this camera, unlike the other calls, which return 0.
    EXPECT_EQ(sys.cameraSetIndicationForUpgradeR(), 1);
    EXPECT_EQ(sys.upgradeSetUgModeR(4), 0);
    EXPECT_EQ(cam.requestedUpgradeMode(), 4);
    ASSERT_EQ(sys.reqDevUpgradeR(2, 0), 0);
    // The upgrade request leaves its bytes in the camera's settings, read back with get(8, 97).
    EXPECT_EQ(cam.settings().get(8, 97), (std::vector<uint8_t>{20, 88, 168, 192, 0x66, 0x27, 4}));
    ASSERT_EQ(sys.reqDevChangeIpR("10.0.0.7"), 0);
    EXPECT_EQ(cam.settings().get(8, 100), (std::vector<uint8_t>{7, 0, 0, 10, 2}));
}
