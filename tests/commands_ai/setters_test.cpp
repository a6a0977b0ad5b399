// Every one-way operation of the AI, gimbal, system and device groups: the request it hands the engine, with
// payload bytes worked out by hand (little-endian), by protocol version, link and product where they differ.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/fake_target.h"
#include "wire_bytes.h"

namespace korvel {
namespace {

using test::Bytes;
using test::cat;
using test::Groups;
using namespace test;

// One row of the table: the operation's name as the request row must carry it, a call made through
// a Groups, the command set, id and payload expected on the wire, and the link, product and
// protocol version to set on the fake target before the call.
struct SetterCase {
    const char* name;
    // Returns the operation's result code, which the tests expect to be 0 when the engine accepts
    // the request and -1 when it refuses it.
    std::function<int(Groups&)> call;
    uint8_t cmdSet;
    uint16_t cmdId;
    Bytes payload;
    // The three settings default to the network link, product 3 and protocol version 3, so a row
    // only spells them out where the expected request differs from that form.
    int mode = kModeNet;
    int product = 3;
    int version = 3;
};

// Builds an AI row: the AiCommands call is wrapped to run on the groups' ai member, and the
// command set is fixed at 3.
SetterCase ai(const char* name, std::function<int(AiCommands&)> call, uint16_t cmdId, Bytes payload,
              int mode = kModeNet, int product = 3, int version = 3) {
    // The wrapper captures the std::function by value, so the row keeps it after this helper
    // returns.
    return {name,   [call](Groups& g) { return call(g.ai); }, 3, cmdId, std::move(payload), mode, product,
            version};
}
// Gimbal rows always use command set 2, the network link and product 3; only the protocol version
// can vary, as the gimbalRstPosR pair shows (id 1 with six zero bytes on version 3, id 5 with {1}
// on version 0).
SetterCase gimbal(const char* name, std::function<int(GimbalCommands&)> call, uint16_t cmdId, Bytes payload,
                  int version = 3) {
    return {name,   [call](Groups& g) { return call(g.gimbal); }, 2, cmdId, std::move(payload), kModeNet, 3,
            version};
}
// System rows take their command set from the caller (13 for system management, 5 for device-level
// requests in the table) and keep every default setting.
SetterCase sys(const char* name, std::function<int(SystemCommands&)> call, uint8_t cmdSet, uint16_t cmdId,
               Bytes payload) {
    return {name, [call](Groups& g) { return call(g.system); }, cmdSet, cmdId, std::move(payload)};
}

// Shared preset record; the zone, limited-zone and hand-tracking rows pass its address, and the
// lambdas read this global when they run rather than copying it into the table.
PresetPosInfo sample = samplePreset();

// Network form of the boot position with its own framing (0.25, 0.5, 1.0) and no name: 37 bytes and the
// empty text's zero.
PresetPosInfo bootPosition() {
    PresetPosInfo p = samplePreset();
    // The comma operator sets all three framing fields in one statement; the rest of the record
    // stays as samplePreset made it.
    p.box1 = 0.25f, p.box2 = 0.5f, p.boxSize = 1.0f;
    p.nameLen = 0;
    return p;
}
// Assembled from literal bytes and the shared little-endian float constants, so any change in the
// order the encoder writes fields shows up as a payload mismatch on the network-link boot-position
// row.
const Bytes kBootNetworkForm = cat({{4, 0, 0, 0, 0}, kF05, kF2, kF1, kFMinus1, kF025, kF05, kF1, kF025, {0}});

// The table is a function-local static, built on the first call, and that call happens inside a
// test body, so globals it reads while being built, such as kBootNetworkForm, are already
// constructed.
const std::vector<SetterCase>& setterCases() {
    static const std::vector<SetterCase> cases = {
        // ---- AI: gimbal motion ----
        ai(
            "aiSetGimbalSpeedCtrlR", [](AiCommands& c) { return c.aiSetGimbalSpeedCtrlR(1.0, 2.0, 0.5); }, 0,
            cat({kF05, kF1, kF2})),
        ai(
            "aiSetGimbalSpeedCtrlR", [](AiCommands& c) { return c.aiSetGimbalSpeedCtrlR(1.0, 2.0, 0.5); }, 0,
            cat({{3}, kF05, kF1, kF2}), kModeNet, 3, 0),
        ai(
            "aiSetGimbalMotorAngleR", [](AiCommands& c) { return c.aiSetGimbalMotorAngleR(1, 2, 0.5f); }, 1,
            cat({kF05, kF1, kF2})),
        ai("aiSetGimbalStop", [](AiCommands& c) { return c.aiSetGimbalStop(); }, 8, {}),
        ai("aiSetGimbalYawDirReverseR", [](AiCommands& c) { return c.aiSetGimbalYawDirReverseR(5); }, 86,
           {1}),
        ai(
            "aiSetGimbalYawDirReverseR", [](AiCommands& c) { return c.aiSetGimbalYawDirReverseR(0); }, 85,
            {0}, kModeUsb, 0),
        ai(
            "aiSetGimbalYawDirReverseR", [](AiCommands& c) { return c.aiSetGimbalYawDirReverseR(-1); }, 85,
            {1}, kModeUsb, 2),
        // ---- AI: boot position ----
        ai(
            "aiSetGimbalBootPosR", [](AiCommands& c) { return c.aiSetGimbalBootPosR(bootPosition()); }, 3,
            kBootNetworkForm),
        ai(
            "aiSetGimbalBootPosR", [](AiCommands& c) { return c.aiSetGimbalBootPosR(sample); }, 3,
            cat({kF1, kF2, kF05, kFMinus1}), kModeNet, 3, 0),
        ai(
            "aiSetGimbalBootPosR", [](AiCommands& c) { return c.aiSetGimbalBootPosR(sample); }, 3,
            samplePresetFloatForm(), kModeUsb, 2),
        ai("aiRstGimbalBootPosR", [](AiCommands& c) { return c.aiRstGimbalBootPosR(); }, 5, {}),
        ai("aiTrgGimbalBootPosR", [](AiCommands& c) { return c.aiTrgGimbalBootPosR(true); }, 6, {1}),
        ai("aiTrgGimbalBootPosR", [](AiCommands& c) { return c.aiTrgGimbalBootPosR(false); }, 6, {}),
        ai(
            "aiTrgGimbalBootPosR", [](AiCommands& c) { return c.aiTrgGimbalBootPosR(true); }, 6, {}, kModeNet,
            3, 0),
        // ---- AI: tracking, targets, gestures ----
        ai("aiSetEnabledR", [](AiCommands& c) { return c.aiSetEnabledR(true); }, 83, {1}),
        ai(
            "aiSetEnabledR", [](AiCommands& c) { return c.aiSetEnabledR(true); }, 9, {0, 1}, kModeNet, 3, 0),
        // These three exist only in the oldest protocol (V3 has no number for them).
        ai(
            "aiSetGestureCtrlR", [](AiCommands& c) { return c.aiSetGestureCtrlR(true); }, 9, {5, 1}, kModeUsb,
            0, 0),
        ai(
            "aiSetTargetSelectR", [](AiCommands& c) { return c.aiSetTargetSelectR(true); }, 11, {0}, kModeUsb,
            0, 0),
        ai(
            "aiSetTargetSelectR", [](AiCommands& c) { return c.aiSetTargetSelectR(false); }, 10, {}, kModeUsb,
            0, 0),
        ai("aiSetTrackingModeR", [](AiCommands& c) { return c.aiSetTrackingModeR(AiVerticalTrackType(2)); },
           13, {2}),
        ai(
            "aiSetGestureZoomFactorR", [](AiCommands& c) { return c.aiSetGestureZoomFactorR(1.5f); }, 17,
            kF15),
        ai(
            "aiSetButtonSwitchR", [](AiCommands& c) { return c.aiSetButtonSwitchR(true); }, 18, {1}, kModeUsb,
            0, 0),
        ai("aiSetGestureTargetSelectR", [](AiCommands& c) { return c.aiSetGestureTargetSelectR(true); }, 73,
           {1}),
        ai("aiSetGestureZoomR", [](AiCommands& c) { return c.aiSetGestureZoomR(false); }, 74, {0}),
        ai("aiSetGestureRecord", [](AiCommands& c) { return c.aiSetGestureRecord(true); }, 75, {1}),
        ai("aiSetGestureCtrlIndividualR",
           [](AiCommands& c) { return c.aiSetGestureCtrlIndividualR(0, true); }, 73, {1}),
        ai("aiSetGestureCtrlIndividualR",
           [](AiCommands& c) { return c.aiSetGestureCtrlIndividualR(1, false); }, 74, {0}),
        ai("aiSetGestureCtrlIndividualR",
           [](AiCommands& c) { return c.aiSetGestureCtrlIndividualR(2, true); }, 77, {1}),
        ai("aiSetGestureCtrlIndividualR",
           [](AiCommands& c) { return c.aiSetGestureCtrlIndividualR(3, true); }, 78, {1}),
        ai("aiSetGestureCtrlIndividualR",
           [](AiCommands& c) { return c.aiSetGestureCtrlIndividualR(4, true); }, 75, {1}),
        ai(
            "aiSetGestureCtrlIndividualR",
            [](AiCommands& c) { return c.aiSetGestureCtrlIndividualR(9, true); }, 12, {9, 1}, kModeNet, 3, 0),
        ai("aiSetGestureDynamicZoomR", [](AiCommands& c) { return c.aiSetGestureDynamicZoomR(true); }, 77,
           {1}),
        ai("aiSetDynamicZoomMirrorR", [](AiCommands& c) { return c.aiSetDynamicZoomMirrorR(true); }, 78, {1}),
        ai("aiSetZoneTrackStateR", [](AiCommands& c) { return c.aiSetZoneTrackStateR(7); }, 79, {1}),
        ai("aiSetAiAutoZoomR", [](AiCommands& c) { return c.aiSetAiAutoZoomR(0); }, 80, {0}),
        ai("aiSetTrackSpeedTypeR", [](AiCommands& c) { return c.aiSetTrackSpeedTypeR(AiTrackSpeedType(3)); },
           87, {3}),
        ai(
            "aiSetSelectTargetByPos", [](AiCommands& c) { return c.aiSetSelectTargetByPos(0.5f, 0.25f, 2); },
            88, cat({kF05, kF025, {2}})),
        ai(
            "aiSetSelectTargetByBox",
            [](AiCommands& c) { return c.aiSetSelectTargetByBox(0.5f, 0.25f, 1, 2); }, 89,
            cat({kF05, kF025, kF1, kF2})),
        ai("aiSetSelectBiggestTarget", [](AiCommands& c) { return c.aiSetSelectBiggestTarget(1); }, 90, {1}),
        ai("aiSetSelectCentralTarget", [](AiCommands& c) { return c.aiSetSelectCentralTarget(-2); }, 91,
           {0xFE, 0xFF, 0xFF, 0xFF}),
        ai("aiDelSelectedTargetR", [](AiCommands& c) { return c.aiDelSelectedTargetR(); }, 92, {}),
        ai("aiDelAutoGroupModeR", [](AiCommands& c) { return c.aiDelAutoGroupModeR(); }, 95, {}),
        // ---- AI: zone presets ----
        ai(
            "aiAddZonePresetR", [](AiCommands& c) { return c.aiAddZonePresetR(&sample); }, 20,
            samplePresetFloatForm()),
        ai("aiDelZonePresetR", [](AiCommands& c) { return c.aiDelZonePresetR(0x0102); }, 21, {2, 1, 0, 0}),
        ai(
            "aiUpdZonePresetUpdateR", [](AiCommands& c) { return c.aiUpdZonePresetUpdateR(&sample); }, 22,
            samplePresetFloatForm()),
        ai("aiSetZonePresetNameWithIdR", [](AiCommands& c) { return c.aiSetZonePresetNameWithIdR("ab", 2); },
           25, {2, 0, 0, 0, 'a', 'b'}),
        ai("aiTrgZonePresetR", [](AiCommands& c) { return c.aiTrgZonePresetR(3); }, 26, {3, 0, 0, 0}),
        ai("aiSetZoneTrackGimbalEnabledR", [](AiCommands& c) { return c.aiSetZoneTrackGimbalEnabledR(1); },
           27, {1}),
        // ---- AI: limited-zone tracking ----
        ai(
            "aiSetLimitedZoneTrackYawMinR",
            [](AiCommands& c) { return c.aiSetLimitedZoneTrackYawMinR(1.0f); }, 28, kF1),
        ai(
            "aiSetLimitedZoneTrackYawMaxR",
            [](AiCommands& c) { return c.aiSetLimitedZoneTrackYawMaxR(2.0f); }, 30, kF2),
        ai(
            "aiSetLimitedZoneTrackPitchMinR",
            [](AiCommands& c) { return c.aiSetLimitedZoneTrackPitchMinR(-1.0f); }, 32, kFMinus1),
        ai(
            "aiSetLimitedZoneTrackPitchMaxR",
            [](AiCommands& c) { return c.aiSetLimitedZoneTrackPitchMaxR(3.0f); }, 34, kF3),
        ai("aiSetLimitedZoneTrackAutoSelectR",
           [](AiCommands& c) { return c.aiSetLimitedZoneTrackAutoSelectR(6); }, 36, {6}),
        ai(
            "aiSetLimitedZoneTrackInitPosR",
            [](AiCommands& c) { return c.aiSetLimitedZoneTrackInitPosR(&sample); }, 38,
            samplePresetFloatForm()),
        ai("aiRstLimitedZoneTrackInitPosR", [](AiCommands& c) { return c.aiRstLimitedZoneTrackInitPosR(); },
           40, {}),
        ai("aiTrgLimitedZoneTrackInitPosR", [](AiCommands& c) { return c.aiTrgLimitedZoneTrackInitPosR(); },
           41, {}),
        ai("aiRstLimitedZoneTrackYawMinR", [](AiCommands& c) { return c.aiRstLimitedZoneTrackYawMinR(); }, 42,
           {}),
        ai("aiRstLimitedZoneTrackYawMaxR", [](AiCommands& c) { return c.aiRstLimitedZoneTrackYawMaxR(); }, 43,
           {}),
        ai("aiRstLimitedZoneTrackPitchMinR", [](AiCommands& c) { return c.aiRstLimitedZoneTrackPitchMinR(); },
           44, {}),
        ai("aiRstLimitedZoneTrackPitchMaxR", [](AiCommands& c) { return c.aiRstLimitedZoneTrackPitchMaxR(); },
           45, {}),
        ai("aiSetLimitedZoneTrackEnabledR", [](AiCommands& c) { return c.aiSetLimitedZoneTrackEnabledR(1); },
           46, {1}),
        // ---- AI: gimbal presets (protocol forms) ----
        ai("aiDelGimbalPresetR", [](AiCommands& c) { return c.aiDelGimbalPresetR(6); }, 51, {6, 0, 0, 0}),
        ai("aiSetGimbalPresetNameWithIdR",
           [](AiCommands& c) { return c.aiSetGimbalPresetNameWithIdR("abc", 2); }, 56,
           {2, 0, 0, 0, 'Y', 'W', 'J', 'j', 0}),
        ai(
            "aiSetGimbalPresetNameWithIdR",
            [](AiCommands& c) { return c.aiSetGimbalPresetNameWithIdR("abc", 2); }, 56,
            {2, 0, 0, 0, 'a', 'b', 'c'}, kModeMtp, 2),
        ai("aiTrgGimbalPresetR", [](AiCommands& c) { return c.aiTrgGimbalPresetR(2); }, 57, {2, 0, 0, 0}),
        // ---- AI: hand tracking ----
        ai("aiSetHandTrackModeR", [](AiCommands& c) { return c.aiSetHandTrackModeR(AiHandTrackType(1)); }, 58,
           {1}),
        ai(
            "aiSetHandTrackInitPosR", [](AiCommands& c) { return c.aiSetHandTrackInitPosR(&sample); }, 60,
            samplePresetFloatForm()),
        ai("aiRstHandTrackInitPosR", [](AiCommands& c) { return c.aiRstHandTrackInitPosR(); }, 62, {}),
        ai("aiTrgHandTrackInitPosR", [](AiCommands& c) { return c.aiTrgHandTrackInitPosR(); }, 63, {}),
        ai(
            "aiSetHandZoneYawMinR", [](AiCommands& c) { return c.aiSetHandZoneYawMinR(1.0f); }, 64, kF1),
        ai(
            "aiSetHandZoneYawMaxR", [](AiCommands& c) { return c.aiSetHandZoneYawMaxR(2.0f); }, 65, kF2),
        ai(
            "aiSetHandZonePitchMinR", [](AiCommands& c) { return c.aiSetHandZonePitchMinR(0.5f); }, 66, kF05),
        ai(
            "aiSetHandZonePitchMaxR", [](AiCommands& c) { return c.aiSetHandZonePitchMaxR(0.25f); }, 67,
            kF025),
        ai("aiRstHandZoneYawMaxR", [](AiCommands& c) { return c.aiRstHandZoneYawMaxR(); }, 68, {}),
        ai("aiRstHandZoneYawMinR", [](AiCommands& c) { return c.aiRstHandZoneYawMinR(); }, 69, {}),
        ai("aiRstHandZonePitchMaxR", [](AiCommands& c) { return c.aiRstHandZonePitchMaxR(); }, 70, {}),
        ai("aiRstHandZonePitchMinR", [](AiCommands& c) { return c.aiRstHandZonePitchMinR(); }, 71, {}),
        ai("aiSetHandTrackGimbalEnabledR", [](AiCommands& c) { return c.aiSetHandTrackGimbalEnabledR(1); },
           72, {1}),
        // ---- Gimbal ----
        gimbal(
            "gimbalRstPosR", [](GimbalCommands& c) { return c.gimbalRstPosR(); }, 1, Bytes(6, 0)),
        gimbal(
            "gimbalRstPosR", [](GimbalCommands& c) { return c.gimbalRstPosR(); }, 5, {1}, 0),
        // The third value first, each in hundredths: 0, 150, -225.
        gimbal("gimbalSpeedCtrlR", [](GimbalCommands& c) { return c.gimbalSpeedCtrlR(1.5, -2.25, 0.0); }, 2,
               {0x00, 0x00, 0x96, 0x00, 0x1F, 0xFF}),
        // Values 4, 5, 6, 1, 2, 3 in hundredths: 400, 500, 600, 100, 200, -300.
        gimbal("gimbalSetSpeedPositionR",
               [](GimbalCommands& c) { return c.gimbalSetSpeedPositionR(1, 2, -3, 4, 5, 6); }, 3,
               {0x90, 0x01, 0xF4, 0x01, 0x58, 0x02, 0x64, 0x00, 0xC8, 0x00, 0xD4, 0xFE}),
        // ---- System management ----
        sys("sysMgSetWifiModeR", [](SystemCommands& c) { return c.sysMgSetWifiModeR(2); }, 13, 0, {2}),
        sys("sysMgSetBuzzerEnabledR", [](SystemCommands& c) { return c.sysMgSetBuzzerEnabledR(); }, 13, 13,
            {}),
        sys("sysMgSetBuzzerDisabledR", [](SystemCommands& c) { return c.sysMgSetBuzzerDisabledR(); }, 13, 14,
            {}),
        sys("sysMgSetLedBrightnessR", [](SystemCommands& c) { return c.sysMgSetLedBrightnessR(80); }, 13, 16,
            {80}),
        sys("sysMgSetLedEnabledR", [](SystemCommands& c) { return c.sysMgSetLedEnabledR(1); }, 13, 19, {1}),
        sys(
            "sysMgSetDeviceNameR", [](SystemCommands& c) { return c.sysMgSetDeviceNameR("cam"); }, 13, 20,
            cat({{3, 0, 0, 0, 0, 0, 0, 0, 'c', 'a', 'm'}, Bytes(29, 0)})),
        sys("sysMgSetResetConnectionR", [](SystemCommands& c) { return c.sysMgSetResetConnectionR(); }, 13,
            22, {}),
        // ---- Device-level requests ----
        sys("reqDevChangeIpR", [](SystemCommands& c) { return c.reqDevChangeIpR("10.0.0.7"); }, 5, 4,
            {7, 0, 0, 10, 2}),
        sys("reqDevUpgradeR", [](SystemCommands& c) { return c.reqDevUpgradeR(0, 0); }, 5, 3,
            {20, 88, 168, 192, 0x66, 0x27, 0}),
        sys("reqDevUpgradeR", [](SystemCommands& c) { return c.reqDevUpgradeR(2, 1); }, 5, 3,
            {255, 255, 255, 255, 0x66, 0x27, 4}),
    };
    // Returns a reference to the static table, which stays valid for every later call.
    return cases;
}

// Receiver the request row must name for each command set: 2 goes to 2, 3 to 3, 5 to 7, and any
// other set, here only 13, to 20.
uint8_t receiverOf(uint8_t cmdSet) {
    switch (cmdSet) {
    case 2:
        return 2;
    case 3:
        return 3;
    case 5:
        return 7;
    default:
        return 20;
    }
}

// Copies the row's link, product and version onto the fake; both table tests call this before
// constructing Groups on that target.
void useCase(test::FakeTarget& target, const SetterCase& c) {
    target.mode = c.mode;
    target.product = c.product;
    target.version = c.version;
}

// Each row must produce exactly one request, sent through the asynchronous path without asking for
// an acknowledgement, with the expected set, receiver, id, payload and row name, and must make no
// extension-unit write.
TEST(AiSystemSetters, EachSendsItsCommandAndPayloadOneWay) {
    for (const SetterCase& c : setterCases()) {
        // The same operation name appears in several rows, so the trace adds link, product and
        // version to tell failing rows apart.
        SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(c.mode) + " product " +
                     std::to_string(c.product) + " version " + std::to_string(c.version));
        // A fresh target per row, so sent holds only the request made by this row's call.
        test::FakeTarget target;
        useCase(target, c);
        Groups groups(target);
        // ASSERT_EQ returns from the test function, so a row that fails here or on the count below
        // stops the remaining rows from running.
        ASSERT_EQ(c.call(groups), 0);
        ASSERT_EQ(target.sent.size(), 1u);
        const auto& sent = target.sent[0];
        EXPECT_EQ(sent.how, "async");
        EXPECT_FALSE(sent.needAck);
        EXPECT_EQ(sent.request.row.cmdSet, c.cmdSet);
        // Checked through receiverOf rather than stored in each row, since every row of one
        // command set shares the receiver.
        EXPECT_EQ(sent.request.row.receiver, receiverOf(c.cmdSet));
        EXPECT_EQ(sent.request.row.cmdId, c.cmdId);
        EXPECT_EQ(sent.request.payload, c.payload);
        // Compared as C strings because the row carries a name pointer; the gimbalRstPosR rows
        // show the version-0 id 5 still carries that same name.
        EXPECT_STREQ(sent.request.row.name, c.name);
        EXPECT_TRUE(target.xuWrites.empty());
    }
}

// Every row run with the engine refusing must return -1 and log the operation's own name with the
// engine's raw code.
TEST(AiSystemSetters, EngineRefusalIsMinusOneWithTheOperationsText) {
    for (const SetterCase& c : setterCases()) {
        test::FakeTarget target;
        useCase(target, c);
        // Any nonzero code would do; -6 is chosen so the log check proves the engine's value is
        // reported while the caller gets -1.
        target.engineResult = -6;
        Groups groups(target);
        test::LogCapture log;
        EXPECT_EQ(c.call(groups), -1) << c.name;
        EXPECT_TRUE(log.contains(std::string("error occurred in ") + c.name + ", ret_val = -6", 100))
            << c.name;
    }
}

// Each of the four calls is tried on all three links with version 3 and product 3; none may send
// anything, and each must return -1 and log its missing-command text.
TEST(AiSystemSetters, OperationsWithoutAV3CommandAreRefusedOnV3) {
    // They used to go out with the id field all ones (1023), which no camera answers, and return 0.
    const std::pair<const char*, std::function<int(AiCommands&)>> calls[] = {
        {"aiSetGestureCtrlR", [](AiCommands& c) { return c.aiSetGestureCtrlR(true); }},
        {"aiSetTargetSelectR", [](AiCommands& c) { return c.aiSetTargetSelectR(true); }},
        {"aiSetTargetSelectR", [](AiCommands& c) { return c.aiSetTargetSelectR(false); }},
        {"aiSetButtonSwitchR", [](AiCommands& c) { return c.aiSetButtonSwitchR(true); }},
    };
    // Structured bindings split each pair into the name used in the log check and the call itself.
    for (const auto& [name, call] : calls) {
        for (int mode : {kModeUsb, kModeNet, kModeMtp}) {
            test::FakeTarget target;
            target.mode = mode;
            target.product = 3;
            target.version = 3;
            Groups groups(target);
            test::LogCapture log;
            EXPECT_EQ(call(groups.ai), -1) << name;
            EXPECT_TRUE(target.sent.empty()) << name;
            EXPECT_TRUE(log.contains(std::string(name) + " has no command in protocol version 3", 100))
                << name;
        }
    }
}

// Each tracking mode type enables as its (group, mode) pair; the automatic group mode has a command of its
// own, and disabling goes through the delete operations.
TEST(AiSystemSetters, TrackModeTypesMapToGroupAndMode) {
    // One expected mapping from a tracking mode type to the group and mode written in the enable
    // request.
    struct Row {
        int type, group, mode;
    };
    // Types 1 to 5 fall in group 0 and types 10 to 12 in group 1; for example type 2 becomes group
    // 0, mode 4, sent as two 32-bit little-endian ints, 00 00 00 00 04 00 00 00.
    const Row rows[] = {{1, 0, 0}, {2, 0, 4},  {3, 0, 3},  {4, 0, 2},
                        {5, 0, 1}, {10, 1, 0}, {11, 1, 2}, {12, 1, 1}};
    for (const Row& r : rows) {
        test::FakeTarget target;
        target.mode = kModeNet;
        // AiCommands is built on the target alone, without Groups; only the link is set, so
        // product and version keep the fake's own defaults.
        AiCommands c(target);
        ASSERT_EQ(c.aiSetAiTrackModeEnabledR(AiTrackModeType(r.type), true), 0) << r.type;
        ASSERT_EQ(target.sent.size(), 1u);
        EXPECT_EQ(target.sent[0].request.row.cmdId, 93);
        // The expected payload is built from the row, so the cast narrows group and mode to a
        // byte; both are below 5 here.
        EXPECT_EQ(target.sent[0].request.payload,
                  (Bytes{static_cast<uint8_t>(r.group), 0, 0, 0, static_cast<uint8_t>(r.mode), 0, 0, 0}))
            << r.type;
    }

    test::FakeTarget target;
    target.mode = kModeNet;
    AiCommands c(target);
    // Four calls in this order on one target: enabling the automatic group mode must send id 94
    // with eight zero bytes, disabling it sends 95 under the name aiDelAutoGroupModeR.
    ASSERT_EQ(c.aiSetAiTrackModeEnabledR(AiTrackModeAutoGroup, true), 0);
    ASSERT_EQ(c.aiSetAiTrackModeEnabledR(AiTrackModeAutoGroup, false), 0);
    // Disabling goes out as id 92 even for type 7, which the next test shows is refused when
    // enabling, so the type is only checked on the enable path.
    ASSERT_EQ(c.aiSetAiTrackModeEnabledR(AiTrackModeType(2), false), 0);
    ASSERT_EQ(c.aiSetAiTrackModeEnabledR(AiTrackModeType(7), false), 0);
    // Exactly four requests, one per call, in call order, so the indexes below match the calls
    // above.
    ASSERT_EQ(target.sent.size(), 4u);
    EXPECT_EQ(target.sent[0].request.row.cmdId, 94);
    EXPECT_EQ(target.sent[0].request.payload, Bytes(8, 0));
    EXPECT_EQ(target.sent[1].request.row.cmdId, 95);
    EXPECT_STREQ(target.sent[1].request.row.name, "aiDelAutoGroupModeR");
    EXPECT_EQ(target.sent[2].request.row.cmdId, 92);
    EXPECT_EQ(target.sent[3].request.row.cmdId, 92);
}

// Values without a defined command are refused before anything is sent.
TEST(AiSystemSetters, UndefinedTrackModesAndGesturesAreRefused) {
    // Refusal happens before sending: the shared target must still have an empty sent list after
    // every value below.
    test::FakeTarget target;
    target.mode = kModeNet;
    AiCommands c(target);
    test::LogCapture log;
    // Covers zero, a negative, the gap from 6 to 9 between group 0 and group 1, the value just
    // past group 1, and values far outside.
    for (int type : {0, -1, 6, 7, 8, 9, 13, 29, 31, 100})
        EXPECT_EQ(c.aiSetAiTrackModeEnabledR(AiTrackModeType(type), true), -1) << type;
    // Gesture indexes 0 to 4 are defined; 73 is one of the command ids those indexes map to, and
    // passing it as an index must still be refused.
    for (int gesture : {-1, 5, 6, 73})
        EXPECT_EQ(c.aiSetGestureCtrlIndividualR(gesture, true), -1) << gesture;
    EXPECT_TRUE(target.sent.empty());
    // Only the first refused value of each kind has its log text checked.
    EXPECT_TRUE(log.contains("aiSetAiTrackModeEnabledR: tracking mode type 6 has no command", 100));
    EXPECT_TRUE(log.contains("aiSetGestureCtrlIndividualR: gesture 5 has no command", 100));
}

// Every pointer-taking preset operation, including the gimbal preset add and update that have no
// table row, must return -1 on a null record and send nothing.
TEST(AiSystemSetters, NullPositionRecordsAreRefusedWithoutSending) {
    test::FakeTarget target;
    target.mode = kModeNet;
    AiCommands c(target);
    EXPECT_EQ(c.aiAddZonePresetR(nullptr), -1);
    EXPECT_EQ(c.aiUpdZonePresetUpdateR(nullptr), -1);
    EXPECT_EQ(c.aiSetLimitedZoneTrackInitPosR(nullptr), -1);
    EXPECT_EQ(c.aiSetHandTrackInitPosR(nullptr), -1);
    EXPECT_EQ(c.aiAddGimbalPresetR(nullptr), -1);
    EXPECT_EQ(c.aiUpdGimbalPresetR(nullptr), -1);
    EXPECT_TRUE(target.sent.empty());
}

} // namespace
} // namespace korvel
