// AI tracking and gimbal operations through Device against camsim, over the network link, over USB (version 3
// and version 2 frames) and over MTP: each case's effect is read from the camera's own state and getters read
// it back; an operation the camera's protocol version has no number for is refused before it is sent and
// changes nothing.
#include <gtest/gtest.h>

#include <cstring>

#include "sim_support/device_rig.h"

namespace korvel::test {
namespace {

using camsim::AiTrackingState;
using camsim::TargetPick;

// Many synchronous requests per case: library time runs at half speed, so an answer has a full real second.
constexpr double kTimeScale = 0.5;

// Bit flags for the protocol versions, so kBoth is 3. The test checks a case's support by ANDing
// its versions with the rig's version bit.
constexpr unsigned kV3 = 1;
constexpr unsigned kV2 = 2;
constexpr unsigned kBoth = kV3 | kV2;

// v3 is true when the camera speaks version 3 frames. Among the rows below it is false only for
// product 0 over USB.
struct RigCase {
    const char* name;
    SimLink link;
    int productType;
    bool v3;
};
std::ostream& operator<<(std::ostream& out, const RigCase& c) {
    return out << c.name;
}

// Holds references into the rig, so a Context is only valid inside one loop pass, while that rig
// lives.
struct Context {
    Device& d;
    const camsim::Camera& cam;
    const RigCase& rig;
    // True where getters ask the camera instead of answering from the status cache.
    bool asks() const { return rig.link == SimLink::Usb; }
};

// Operations of a case: what each returned.
struct Calls {
    // Each entry is the stringified call and its return code, in call order.
    std::vector<std::pair<std::string, int>> results;
};

// act runs the operations through the Device. check inspects the camera's state after the barrier.
// readBack, if present, uses getters and may issue further calls of its own.
struct AiCase {
    const char* name;
    unsigned versions; // where the camera has a number for every request of the case
    std::function<void(Device&, Calls&)> act;
    std::function<void(const AiTrackingState&)> check;
    std::function<void(Context&)> readBack = {}; // getters, after check
};

// Like the preset builder, but with all five positions and no name. Name fields keep their
// defaults.
PresetPosInfo position(int id, float pos1, float pos2, float pos3, float pos4, float pos5) {
    PresetPosInfo p;
    p.id = id;
    p.pos1 = pos1, p.pos2 = pos2, p.pos3 = pos3, p.pos4 = pos4, p.pos5 = pos5;
    return p;
}

// Exact equality works here because every value used in these cases is a binary fraction that
// float holds exactly, such as 0.25, -2.25 or 12.25.
void expectPosition(const camsim::StoredPreset& s, std::array<float, 5> pos) {
    EXPECT_EQ(s.pos, pos);
}

// Compares all five positions, including pos5, exactly.
void expectPosition(const PresetPosInfo& p, std::array<float, 5> pos) {
    EXPECT_EQ((std::array<float, 5>{p.pos1, p.pos2, p.pos3, p.pos4, p.pos5}), pos);
}

// Every operation here is a one-way message; a request the camera answers behind them shows they arrived.
bool barrier(Device& d, bool v3) {
    // Version 3 uses a version-3-only getter. Version 2 falls back to the attitude query. Either
    // way, an answer means the camera has handled every frame sent before it, assuming frames are
    // handled in order.
    if (v3) {
        unsigned char enabled = 0;
        return d.aiGetLimitedZoneTrackEnabledR(enabled) == 0;
    }
    float xyz[3] = {};
    return d.gimbalGetAttitudeInfoR(xyz, nullptr, nullptr, GetMethodSync) == 0;
}

// OK checks a call returned 0 and names the call on failure. DO evaluates the call once and
// records its text and result in a local named calls.
#define OK(call) EXPECT_EQ(call, 0) << #call
#define DO(call) calls.results.emplace_back(#call, call)

// Built once, on first use. Each AiCase lambda is later run against a fresh rig.
const std::vector<AiCase>& cases() {
    static const std::vector<AiCase> all = {
        {"tracking switched off", kBoth, [](Device& d, Calls& calls) { DO(d.aiSetEnabledR(false)); },
         [](const AiTrackingState& s) { EXPECT_FALSE(s.enabled); },
         [](Context& c) {
             // On cached links the status comes from notifications, not from the camera's live
             // state, so the live check only runs where getters ask.
             if (!c.asks()) return;
             AiStatus status;
             ASSERT_EQ(c.d.aiGetAiStatusR(&status, nullptr, nullptr, GetMethodSync), 0);
             EXPECT_FALSE(status.flag0);
             // Switching tracking back on shows the getter follows the camera in both directions,
             // not just to off.
             OK(c.d.aiSetEnabledR(true));
             ASSERT_EQ(c.d.aiGetAiStatusR(&status, nullptr, nullptr, GetMethodSync), 0);
             EXPECT_TRUE(status.flag0);
         }},
        // Version 3 has no number for the gesture switch (command 9) nor for the target selection (10, 11).
        {"gesture control", kV2, [](Device& d, Calls& calls) { DO(d.aiSetGestureCtrlR(true)); },
         [](const AiTrackingState& s) { EXPECT_TRUE(s.gestureControl); }},
        {"target selected", kV2, [](Device& d, Calls& calls) { DO(d.aiSetTargetSelectR(true)); },
         [](const AiTrackingState& s) { EXPECT_TRUE(s.targetSelected); }},
        {"target released", kV2,
         [](Device& d, Calls& calls) {
             // Two calls. On version 3 both are refused, and the case still only needs one -1.
             DO(d.aiSetTargetSelectR(true));
             DO(d.aiSetTargetSelectR(false));
         },
         [](const AiTrackingState& s) { EXPECT_FALSE(s.targetSelected); }},
        {"button switch", kV2, [](Device& d, Calls& calls) { DO(d.aiSetButtonSwitchR(true)); },
         [](const AiTrackingState& s) { EXPECT_TRUE(s.buttonSwitch); }},
        {"vertical tracking mode", kBoth,
         [](Device& d, Calls& calls) { DO(d.aiSetTrackingModeR(AiVerticalTrackType{2})); },
         [](const AiTrackingState& s) { EXPECT_EQ(s.verticalMode, 2); }},
        {"gesture zoom factor", kBoth, [](Device& d, Calls& calls) { DO(d.aiSetGestureZoomFactorR(2.5f)); },
         [](const AiTrackingState& s) { EXPECT_EQ(s.gestureZoomFactor, 2.5f); }},
        // Gesture 2 is command 77 on version 3 and the pair (2, flag) at command 12 on version 2.
        {"one gesture by number", kBoth,
         [](Device& d, Calls& calls) { DO(d.aiSetGestureCtrlIndividualR(2, true)); },
         [](const AiTrackingState& s) {
             // The five-element array is only partly listed, so gestures 3 and 4 must stay false.
             // Only index 2 is set.
             EXPECT_EQ(s.gestures, (std::array<bool, 5>{false, false, true}));
         }},
        {"each gesture", kV3,
         [](Device& d, Calls& calls) {
             // The order of these calls matches indexes 0 to 4 of the gestures array checked
             // below, and only index 2 is false.
             DO(d.aiSetGestureTargetSelectR(true));
             DO(d.aiSetGestureZoomR(true));
             DO(d.aiSetGestureDynamicZoomR(false));
             DO(d.aiSetDynamicZoomMirrorR(true));
             DO(d.aiSetGestureRecord(true));
         },
         [](const AiTrackingState& s) {
             EXPECT_EQ(s.gestures, (std::array<bool, 5>{true, true, false, true, true}));
         }},
        {"zone tracking and auto zoom", kV3,
         [](Device& d, Calls& calls) {
             // Arguments 5 and 7 are checked only as true, and 3 is checked as a speed type.
             DO(d.aiSetZoneTrackStateR(5));
             DO(d.aiSetAiAutoZoomR(7));
             DO(d.aiSetTrackSpeedTypeR(AiTrackSpeedType{3}));
         },
         [](const AiTrackingState& s) {
             EXPECT_TRUE(s.zoneTrackState);
             EXPECT_TRUE(s.autoZoom);
             EXPECT_EQ(s.trackSpeed, 3);
         }},
        // Product types 0 to 2 use command 85, the others 86.
        {"yaw direction reversed", kBoth, [](Device& d, Calls& calls) { DO(d.aiSetGimbalYawDirReverseR(9)); },
         [](const AiTrackingState& s) { EXPECT_TRUE(s.yawReversed); }},
        {"target picked by position", kV3,
         [](Device& d, Calls& calls) { DO(d.aiSetSelectTargetByPos(0.25f, 0.75f, 2)); },
         [](const AiTrackingState& s) {
             EXPECT_EQ(s.pick, TargetPick::Position);
             // A position pick fills only the first two values, and the last two stay 0.
             EXPECT_EQ(s.pickValues, (std::array<float, 4>{0.25f, 0.75f, 0, 0}));
             EXPECT_EQ(s.pickArgument, 2);
         }},
        {"target picked by box", kV3,
         [](Device& d, Calls& calls) { DO(d.aiSetSelectTargetByBox(0.1f, 0.2f, 0.3f, 0.4f)); },
         [](const AiTrackingState& s) {
             EXPECT_EQ(s.pick, TargetPick::Box);
             EXPECT_EQ(s.pickValues, (std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.4f}));
         }},
        {"biggest target", kV3, [](Device& d, Calls& calls) { DO(d.aiSetSelectBiggestTarget(1)); },
         [](const AiTrackingState& s) {
             EXPECT_EQ(s.pick, TargetPick::Biggest);
             EXPECT_EQ(s.pickArgument, 1);
         }},
        {"central target", kV3, [](Device& d, Calls& calls) { DO(d.aiSetSelectCentralTarget(-7)); },
         [](const AiTrackingState& s) {
             EXPECT_EQ(s.pick, TargetPick::Central);
             // The argument is signed and reaches the camera as -7.
             EXPECT_EQ(s.pickArgument, -7);
         }},
        // Type 4 is group 0, mode 2; switching it off deletes the selected target.
        {"track mode on, then off", kV3,
         [](Device& d, Calls& calls) {
             DO(d.aiSetAiTrackModeEnabledR(AiTrackModeType{4}, true));
             DO(d.aiSetAiTrackModeEnabledR(AiTrackModeAutoGroup, true));
         },
         [](const AiTrackingState& s) {
             // Group 0 and mode 2 from type 4, as stated above.
             EXPECT_EQ(s.trackMode, (std::array<int32_t, 2>{0, 2}));
             EXPECT_TRUE(s.autoGroup);
         },
         [](Context& c) {
             // Selects a target first, so that switching the mode off can be seen clearing it back
             // to None.
             OK(c.d.aiSetSelectBiggestTarget(1));
             OK(c.d.aiSetAiTrackModeEnabledR(AiTrackModeType{4}, false));
             OK(c.d.aiSetAiTrackModeEnabledR(AiTrackModeAutoGroup, false));
             // The barrier is always the version 3 one, because this case only runs its read-back
             // where version 3 applies.
             ASSERT_TRUE(barrier(c.d, true));
             const AiTrackingState s = c.cam.aiTracking();
             EXPECT_FALSE(s.trackMode);
             EXPECT_EQ(s.pick, TargetPick::None);
             EXPECT_FALSE(s.autoGroup);
         }},
        {"zone presets", kV3,
         [](Device& d, Calls& calls) {
             PresetPosInfo a = position(4, 1.0f, 2.0f, 0.5f, -1.0f, 0.25f);
             PresetPosInfo b = position(9, -3.0f, 0.0f, 1.5f, 2.0f, 0.0f);
             DO(d.aiAddZonePresetR(&a));
             DO(d.aiAddZonePresetR(&b));
             DO(d.aiSetZonePresetNameWithIdR("window", 4));
             a.pos4 = 6.0f;
             // Updating id 4 changes pos4 from -1 to 6. The size check of 2 below shows the update
             // replaced the entry instead of adding one.
             DO(d.aiUpdZonePresetUpdateR(&a));
             DO(d.aiTrgZonePresetR(9));
             DO(d.aiSetZoneTrackGimbalEnabledR(3));
         },
         [](const AiTrackingState& s) {
             ASSERT_EQ(s.zonePresets.size(), 2u);
             expectPosition(s.zonePresets.at(4), {1.0f, 2.0f, 0.5f, 6.0f, 0.25f});
             EXPECT_EQ(s.zonePresets.at(4).name, "window");
             EXPECT_EQ(s.zoneTriggered, 9);
             EXPECT_EQ(s.zoneTrackGimbal, 3);
         },
         [](Context& c) {
             DevDataArray list;
             ASSERT_EQ(c.d.aiGetZonePresetListR(&list, nullptr, nullptr, GetMethodSync), 0);
             ASSERT_EQ(list.count, 2);
             EXPECT_EQ(list.values[0], 4);
             EXPECT_EQ(list.values[1], 9);
             PresetPosInfo read;
             ASSERT_EQ(c.d.aiGetZonePresetInfoWithIdR(&read, 4, nullptr, nullptr, GetMethodSync), 0);
             EXPECT_EQ(read.id, 4);
             expectPosition(read, {1.0f, 2.0f, 0.5f, 6.0f, 0.25f});
             DevDataArray name;
             ASSERT_EQ(c.d.aiGetZonePresetNameWithIdR(&name, 4, nullptr, nullptr, GetMethodSync), 0);
             // EXPECT_STREQ relies on the name text being terminated within the array.
             EXPECT_STREQ(name.text, "window");
             OK(c.d.aiDelZonePresetR(4));
             ASSERT_EQ(c.d.aiGetZonePresetListR(&list, nullptr, nullptr, GetMethodSync), 0);
             // After deleting 4, only id 9 is left.
             EXPECT_EQ(list.count, 1);
             // A preset the camera does not have: it answers with its error.
             EXPECT_EQ(c.d.aiGetZonePresetInfoWithIdR(&read, 4, nullptr, nullptr, GetMethodSync), -1);
         }},
        {"limited-zone window", kV3,
         [](Device& d, Calls& calls) {
             DO(d.aiSetLimitedZoneTrackYawMinR(-45.5f));
             DO(d.aiSetLimitedZoneTrackYawMaxR(60.0f));
             DO(d.aiSetLimitedZoneTrackPitchMinR(-10.0f));
             DO(d.aiSetLimitedZoneTrackPitchMaxR(12.25f));
             DO(d.aiSetLimitedZoneTrackAutoSelectR(1));
             DO(d.aiSetLimitedZoneTrackEnabledR(1));
         },
         [](const AiTrackingState& s) {
             // All four limits must arrive in yaw-min, yaw-max, pitch-min, pitch-max order.
             EXPECT_EQ(s.limited, (camsim::TrackWindow{-45.5f, 60.0f, -10.0f, 12.25f}));
             EXPECT_EQ(s.limitedAutoSelect, 1);
             EXPECT_EQ(s.limitedEnabled, 1);
         },
         [](Context& c) {
             float v = 0;
             ASSERT_EQ(c.d.aiGetLimitedZoneTrackYawMinR(v, 0), 0);
             EXPECT_EQ(v, -45.5f);
             ASSERT_EQ(c.d.aiGetLimitedZoneTrackYawMaxR(v, 0), 0);
             EXPECT_EQ(v, 60.0f);
             ASSERT_EQ(c.d.aiGetLimitedZoneTrackPitchMinR(v, 0), 0);
             EXPECT_EQ(v, -10.0f);
             ASSERT_EQ(c.d.aiGetLimitedZoneTrackPitchMaxR(v, 0), 0);
             EXPECT_EQ(v, 12.25f);
             unsigned char u = 0;
             ASSERT_EQ(c.d.aiGetLimitedZoneTrackAutoSelectR(u), 0);
             EXPECT_EQ(u, 1);
             ASSERT_EQ(c.d.aiGetLimitedZoneTrackEnabledR(u), 0);
             EXPECT_EQ(u, 1);
             // Resets bring the camera's own limits back.
             OK(c.d.aiRstLimitedZoneTrackYawMinR());
             OK(c.d.aiRstLimitedZoneTrackYawMaxR());
             OK(c.d.aiRstLimitedZoneTrackPitchMinR());
             OK(c.d.aiRstLimitedZoneTrackPitchMaxR());
             ASSERT_EQ(c.d.aiGetLimitedZoneTrackYawMinR(v, 0), 0);
             // A default TrackWindow holds the camera's own limits. Only yaw-min and pitch-max are
             // compared after the four resets.
             EXPECT_EQ(v, camsim::TrackWindow{}.yawMin);
             ASSERT_EQ(c.d.aiGetLimitedZoneTrackPitchMaxR(v, 0), 0);
             EXPECT_EQ(v, camsim::TrackWindow{}.pitchMax);
         }},
        {"limited-zone start position", kV3,
         [](Device& d, Calls& calls) {
             PresetPosInfo p = position(0, 10.0f, -5.0f, 1.0f, 3.0f, 0.5f);
             DO(d.aiSetLimitedZoneTrackInitPosR(&p));
             DO(d.aiTrgLimitedZoneTrackInitPosR());
         },
         [](const AiTrackingState& s) {
             ASSERT_TRUE(s.limitedInitPos);
             expectPosition(*s.limitedInitPos, {10.0f, -5.0f, 1.0f, 3.0f, 0.5f});
             // The trigger is counted once, and the position it uses is the one just stored.
             EXPECT_EQ(s.limitedInitTriggers, 1);
         },
         [](Context& c) {
             PresetPosInfo read;
             ASSERT_EQ(c.d.aiGetLimitedZoneTrackInitPosR(&read, 0, nullptr, nullptr, GetMethodSync), 0);
             expectPosition(read, {10.0f, -5.0f, 1.0f, 3.0f, 0.5f});
             OK(c.d.aiRstLimitedZoneTrackInitPosR());
             ASSERT_EQ(c.d.aiGetLimitedZoneTrackInitPosR(&read, 0, nullptr, nullptr, GetMethodSync), 0);
             // After the reset the start position reads back as all zeros.
             expectPosition(read, {0, 0, 0, 0, 0});
         }},
        {"hand tracking", kV3,
         [](Device& d, Calls& calls) {
             // Sets the mode, all four hand-zone limits, the gimbal switch, and a start position,
             // then triggers it once.
             DO(d.aiSetHandTrackModeR(AiHandTrackType{2}));
             DO(d.aiSetHandZoneYawMinR(-30.0f));
             DO(d.aiSetHandZoneYawMaxR(35.0f));
             DO(d.aiSetHandZonePitchMinR(-5.0f));
             DO(d.aiSetHandZonePitchMaxR(7.5f));
             DO(d.aiSetHandTrackGimbalEnabledR(1));
             PresetPosInfo p = position(0, -2.0f, 4.0f, 0.0f, 1.0f, 0.0f);
             DO(d.aiSetHandTrackInitPosR(&p));
             DO(d.aiTrgHandTrackInitPosR());
         },
         [](const AiTrackingState& s) {
             EXPECT_EQ(s.handMode, 2);
             EXPECT_EQ(s.hand, (camsim::TrackWindow{-30.0f, 35.0f, -5.0f, 7.5f}));
             EXPECT_EQ(s.handGimbal, 1);
             ASSERT_TRUE(s.handInitPos);
             expectPosition(*s.handInitPos, {-2.0f, 4.0f, 0.0f, 1.0f, 0.0f});
             EXPECT_EQ(s.handInitTriggers, 1);
         },
         [](Context& c) {
             AiHandTrackStateInfo state;
             ASSERT_EQ(c.d.aiGetHandTrackStateR(&state, 0, nullptr, nullptr, GetMethodSync), 0);
             // As the expected values show: value1 is the yaw minimum, value4 the pitch maximum,
             // value5 the hand mode and value6 the gimbal switch.
             EXPECT_EQ(state.value1, -30.0f);
             EXPECT_EQ(state.value4, 7.5f);
             EXPECT_EQ(state.value5, 2);
             EXPECT_EQ(state.value6, 1);
             PresetPosInfo read;
             ASSERT_EQ(c.d.aiGetHandTrackInitPosR(&read, 0, nullptr, nullptr, GetMethodSync), 0);
             expectPosition(read, {-2.0f, 4.0f, 0.0f, 1.0f, 0.0f});
             OK(c.d.aiRstHandZoneYawMinR());
             OK(c.d.aiRstHandZoneYawMaxR());
             OK(c.d.aiRstHandZonePitchMinR());
             OK(c.d.aiRstHandZonePitchMaxR());
             OK(c.d.aiRstHandTrackInitPosR());
             ASSERT_EQ(c.d.aiGetHandTrackStateR(&state, 0, nullptr, nullptr, GetMethodSync), 0);
             EXPECT_EQ(state.value1, camsim::TrackWindow{}.yawMin);
             EXPECT_EQ(state.value2, camsim::TrackWindow{}.yawMax);
             ASSERT_EQ(c.d.aiGetHandTrackInitPosR(&read, 0, nullptr, nullptr, GetMethodSync), 0);
             expectPosition(read, {0, 0, 0, 0, 0});
         }},
        {"AI-group speed control", kBoth,
         [](Device& d, Calls& calls) { DO(d.aiSetGimbalSpeedCtrlR(1.5, -2.25, 0.5)); },
         [](const AiTrackingState& s) {
             EXPECT_EQ(s.aiSpeed, (std::array<float, 3>{1.5f, -2.25f, 0.5f}));
         }},
        {"motor angle turns the gimbal", kV3,
         [](Device& d, Calls& calls) { DO(d.aiSetGimbalMotorAngleR(10.0f, -20.0f, 5.0f)); },
         [](const AiTrackingState& s) {
             // The motor angles land in gimbal values 3 to 5, the same slots the attitude query
             // and the gimbal state read.
             EXPECT_EQ(s.gimbal[3], 10.0f);
             EXPECT_EQ(s.gimbal[4], -20.0f);
             EXPECT_EQ(s.gimbal[5], 5.0f);
         },
         [](Context& c) {
             // Only USB asks the camera. The other links answer from cached notifications, which
             // this case does not send.
             if (!c.asks()) return;
             float xyz[3] = {};
             ASSERT_EQ(c.d.gimbalGetAttitudeInfoR(xyz, nullptr, nullptr, GetMethodSync), 0);
             EXPECT_EQ(xyz[0], 10.0f);
             EXPECT_EQ(xyz[1], -20.0f);
             EXPECT_EQ(xyz[2], 5.0f);
             AiGimbalStateInfo state;
             ASSERT_EQ(c.d.aiGetGimbalStateR(&state, nullptr, nullptr, GetMethodSync), 0);
             EXPECT_EQ(state.values[4], -20.0f);
         }},
        {"speeds, then stop", kV3,
         [](Device& d, Calls& calls) {
             // The speed frame comes first, so the stop must both count once and zero the speed it
             // set.
             DO(d.gimbalSpeedCtrlR(1.5, -2.25, 0.0));
             DO(d.aiSetGimbalStop());
         },
         [](const AiTrackingState& s) {
             EXPECT_EQ(s.stops, 1);
             EXPECT_EQ(s.speed, (std::array<int16_t, 3>{}));
         }},
        // The i16 hundredths go third first: 0, 150, -225 on the wire.
        {"gimbal speed", kBoth, [](Device& d, Calls& calls) { DO(d.gimbalSpeedCtrlR(1.5, -2.25, 0.0)); },
         [](const AiTrackingState& s) {
             // In the camera's state the hundredths are in call order: 1.5 becomes 150, -2.25
             // becomes -225.
             EXPECT_EQ(s.speed, (std::array<int16_t, 3>{150, -225, 0}));
         }},
        {"gimbal speed and position", kBoth,
         [](Device& d, Calls& calls) { DO(d.gimbalSetSpeedPositionR(1.0f, 2.0f, 3.0f, -4.0f, 5.5f, 0.25f)); },
         [](const AiTrackingState& s) {
             // Each float becomes i16 hundredths: 5.5 becomes 550 and 0.25 becomes 25.
             EXPECT_EQ(s.speedPosition, (std::array<int16_t, 6>{100, 200, 300, -400, 550, 25}));
         }},
        {"gimbal position reset", kBoth, [](Device& d, Calls& calls) { DO(d.gimbalRstPosR()); },
         [](const AiTrackingState& s) {
             EXPECT_EQ(s.positionResets, 1);
             EXPECT_EQ(s.gimbal[3], 0.0f);
             EXPECT_EQ(s.gimbal[5], 0.0f);
         },
         [](Context& c) {
             if (!c.asks()) return;
             // Starts at 1, so a read of zero proves the getter overwrote it.
             float xyz[3] = {1, 1, 1};
             ASSERT_EQ(c.d.gimbalGetAttitudeInfoR(xyz, nullptr, nullptr, GetMethodSync), 0);
             EXPECT_EQ(xyz[0], 0.0f);
             EXPECT_EQ(xyz[2], 0.0f);
         }},
        // Going to the boot position turns the gimbal there.
        {"boot position trigger and reset", kBoth,
         [](Device& d, Calls& calls) {
             DO(d.aiSetGimbalBootPosR(position(0, 20.0f, -5.5f, 1.25f, 2.0f, 0.0f)));
             DO(d.aiTrgGimbalBootPosR(true));
         },
         [](const AiTrackingState& s) {
             // One trigger moves the gimbal to the stored pos1 and pos2, that is 20 and -5.5.
             EXPECT_EQ(s.bootPosTriggers, 1);
             EXPECT_EQ(s.gimbal[3], 20.0f);
             EXPECT_EQ(s.gimbal[4], -5.5f);
         },
         [](Context& c) {
             if (!c.rig.v3) return; // version 2 has no number for the reset
             OK(c.d.aiRstGimbalBootPosR());
             ASSERT_TRUE(barrier(c.d, true));
             EXPECT_EQ(c.cam.aiTracking().bootPosResets, 1);
         }},
        {"connection reset", kV3, [](Device& d, Calls& calls) { DO(d.sysMgSetResetConnectionR()); },
         [](const AiTrackingState& s) { EXPECT_EQ(s.connectionResets, 1); }},
    };
    return all;
}

class TrackingAndGimbal : public ::testing::TestWithParam<RigCase> {};

// Runs every case on every row: supported cases must succeed and leave the state that check
// expects, and unsupported ones must be refused locally.
TEST_P(TrackingAndGimbal, EachOperationReachesTheCameraOrIsRefusedThere) {
    const RigCase& r = GetParam();
    // Maps the row to a single bit, to test against each case's versions mask.
    const unsigned version = r.v3 ? kV3 : kV2;
    for (const AiCase& c : cases()) {
        SCOPED_TRACE(c.name);
        // A fresh camera per case: each case checks the whole state it leaves.
        auto rig = startedRig(r.link, r.productType, {}, kTimeScale);
        ASSERT_TRUE(rig);
        Device& d = *rig->device;
        // Taken before act, so a refused case can show that nothing changed.
        const AiTrackingState before = rig->camera->aiTracking();
        Calls calls;
        c.act(d, calls);
        // Without this barrier, the received frames and the camera's state might not yet include
        // the one-way messages.
        ASSERT_TRUE(barrier(d, r.v3));
        std::vector<std::string> refusals;
        // Every frame must decode as accepted. A camera-side refusal is recorded separately and
        // must not happen in either branch.
        for (const camsim::ReceivedFrame& f : rig->camera->received()) {
            EXPECT_TRUE(f.accepted) << f.reject;
            if (!f.refusal.empty()) refusals.push_back(f.refusal);
        }
        if (!(c.versions & version)) {
            // This protocol version has no number for it: the library refuses it without sending (the camera
            // would refuse the unknown id), and nothing changed.
            bool refused = false;
            // At least one call of the case must return -1. A refused call is not sent, so no
            // refusal frame appears.
            for (const auto& [call, rc] : calls.results)
                refused = refused || rc == -1;
            EXPECT_TRUE(refused);
            // gtest evaluates the streamed message only when the check fails, so front() is only
            // called when the list is non-empty.
            EXPECT_TRUE(refusals.empty()) << refusals.front();
            const AiTrackingState after = rig->camera->aiTracking();
            // Only the fields that a version-2-only or version-3-only case could touch are
            // compared.
            EXPECT_EQ(after.enabled, before.enabled);
            EXPECT_EQ(after.gestureControl, before.gestureControl);
            EXPECT_EQ(after.targetSelected, before.targetSelected);
            EXPECT_EQ(after.buttonSwitch, before.buttonSwitch);
            EXPECT_EQ(after.gestures, before.gestures);
            EXPECT_EQ(after.connectionResets, before.connectionResets);
            continue;
        }
        for (const auto& [call, rc] : calls.results)
            EXPECT_EQ(rc, 0) << call;
        EXPECT_TRUE(refusals.empty()) << refusals.front();
        c.check(rig->camera->aiTracking());
        if (!c.readBack) continue;
        // Clears the record so the loop below only sees frames sent by readBack.
        rig->camera->clearRecords();
        Context ctx{d, *rig->camera, r};
        c.readBack(ctx);
        // Read-backs may draw the camera's plain refusal, as the deleted-zone-preset query does,
        // but no other kind.
        for (const camsim::ReceivedFrame& f : rig->camera->received())
            EXPECT_TRUE(f.refusal.empty() || f.refusal == "refused request") << f.refusal;
    }
}

// Version 3 frames on every row except product 0 over USB. The time scale gives each of these
// rows' many synchronous requests room to be answered.
INSTANTIATE_TEST_SUITE_P(Links, TrackingAndGimbal,
                         ::testing::Values(RigCase{"net_kiteair", SimLink::Net, 3, true},
                                           RigCase{"usb_kiteair", SimLink::Usb, 3, true},
                                           RigCase{"usb_wren2", SimLink::Usb, 2, true},
                                           RigCase{"usb_version2", SimLink::Usb, 0, false},
                                           RigCase{"mtp_kiteair", SimLink::Mtp, 3, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace korvel::test
