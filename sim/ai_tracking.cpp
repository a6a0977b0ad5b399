/*
 * Simulates the camera side of the AI tracking and gimbal commands. kLayouts fixes each command's
 * payload length under V3 and V2, and every entry point first checks the command against it. apply
 * accepts settings only: it handles flags and single bytes itself, then hands the rest to
 * applyZone, applyWindow, applyGimbal and applyTarget in turn, stopping at the first that returns
 * true. answer serves the queries from the same state_. The constructor seeds only the gimbal
 * values from the config.
 */
#include "sim/ai_tracking.h"

#include <array>
#include <cmath>
#include <cstring>

#include "korvel/base/bytes.h"

namespace camsim {
namespace {

// Matches any length, so lengthFits passes and the command's own case must check the size, as
// GimbalBootPosTrigger and ZonePresetNameSet do.
constexpr size_t kAny = SIZE_MAX; // the command's own check decides
constexpr size_t kNoNumber = 0;   // the version has no number for it (never reached)

// One table row: a command and the payload length it needs under V3 and under V2, or kAny.
struct Layout {
    Command command;
    size_t v3;
    size_t v2;
};

// Payload length of every command this part handles, by protocol version.
constexpr std::array kLayouts = {
    // The V2 speed control leads with the byte 3.
    Layout{Command::GimbalSpeedCtrl, 12, 13},
    Layout{Command::GimbalMotorAngle, 12, kNoNumber},
    Layout{Command::GimbalBootPosReset, 0, kNoNumber},
    // V3 takes an optional 1; V2 nothing.
    Layout{Command::GimbalBootPosTrigger, kAny, 0},
    Layout{Command::GimbalStop, 0, kNoNumber},
    // V2: the function (0 tracking, 5 gestures) and the flag.
    Layout{Command::AiEnable, 1, 2},
    Layout{Command::TargetRelease, kNoNumber, 0},
    Layout{Command::TargetSelect, kNoNumber, 1},
    Layout{Command::GestureIndividual, kNoNumber, 2},
    Layout{Command::TrackingMode, 1, 1},
    Layout{Command::GestureZoomFactor, 4, 4},
    Layout{Command::ButtonSwitch, kNoNumber, 1},
    Layout{Command::ZonePresetList, 0, kNoNumber},
    Layout{Command::ZonePresetAdd, 24, kNoNumber},
    Layout{Command::ZonePresetDelete, 4, kNoNumber},
    Layout{Command::ZonePresetUpdate, 24, kNoNumber},
    Layout{Command::ZonePresetInfo, 4, kNoNumber},
    Layout{Command::ZonePresetNameGet, 4, kNoNumber},
    Layout{Command::ZonePresetNameSet, kAny, kNoNumber},
    Layout{Command::ZonePresetTrigger, 4, kNoNumber},
    Layout{Command::ZoneTrackGimbalEnable, 1, kNoNumber},
    Layout{Command::LimitedYawMinSet, 4, kNoNumber},
    Layout{Command::LimitedYawMinGet, 1, kNoNumber},
    Layout{Command::LimitedYawMaxSet, 4, kNoNumber},
    Layout{Command::LimitedYawMaxGet, 1, kNoNumber},
    Layout{Command::LimitedPitchMinSet, 4, kNoNumber},
    Layout{Command::LimitedPitchMinGet, 1, kNoNumber},
    Layout{Command::LimitedPitchMaxSet, 4, kNoNumber},
    Layout{Command::LimitedPitchMaxGet, 1, kNoNumber},
    Layout{Command::LimitedAutoSelectSet, 1, kNoNumber},
    Layout{Command::LimitedAutoSelectGet, 0, kNoNumber},
    Layout{Command::LimitedInitPosSet, 24, kNoNumber},
    Layout{Command::LimitedInitPosGet, 1, kNoNumber},
    Layout{Command::LimitedInitPosReset, 0, kNoNumber},
    Layout{Command::LimitedInitPosTrigger, 0, kNoNumber},
    Layout{Command::LimitedYawMinReset, 0, kNoNumber},
    Layout{Command::LimitedYawMaxReset, 0, kNoNumber},
    Layout{Command::LimitedPitchMinReset, 0, kNoNumber},
    Layout{Command::LimitedPitchMaxReset, 0, kNoNumber},
    Layout{Command::LimitedEnabledSet, 1, kNoNumber},
    Layout{Command::LimitedEnabledGet, 0, kNoNumber},
    Layout{Command::HandTrackMode, 1, kNoNumber},
    Layout{Command::HandTrackStateGet, 1, kNoNumber},
    Layout{Command::HandInitPosSet, 24, kNoNumber},
    Layout{Command::HandInitPosGet, 1, kNoNumber},
    Layout{Command::HandInitPosReset, 0, kNoNumber},
    Layout{Command::HandInitPosTrigger, 0, kNoNumber},
    Layout{Command::HandYawMinSet, 4, kNoNumber},
    Layout{Command::HandYawMaxSet, 4, kNoNumber},
    Layout{Command::HandPitchMinSet, 4, kNoNumber},
    Layout{Command::HandPitchMaxSet, 4, kNoNumber},
    Layout{Command::HandYawMaxReset, 0, kNoNumber},
    Layout{Command::HandYawMinReset, 0, kNoNumber},
    Layout{Command::HandPitchMaxReset, 0, kNoNumber},
    Layout{Command::HandPitchMinReset, 0, kNoNumber},
    Layout{Command::HandTrackGimbalEnable, 1, kNoNumber},
    Layout{Command::GestureTargetSelect, 1, kNoNumber},
    Layout{Command::GestureZoom, 1, kNoNumber},
    Layout{Command::GestureRecord, 1, kNoNumber},
    Layout{Command::GestureDynamicZoom, 1, kNoNumber},
    Layout{Command::DynamicZoomMirror, 1, kNoNumber},
    Layout{Command::ZoneTrackState, 1, kNoNumber},
    Layout{Command::AutoZoom, 1, kNoNumber},
    // The host's frames at the position notice's number (V3) carry the yaw direction.
    Layout{Command::PositionChanged, 1, kNoNumber},
    Layout{Command::YawReverseOld, kNoNumber, 1},
    Layout{Command::YawReverse, 1, kNoNumber},
    Layout{Command::TrackSpeedType, 1, kNoNumber},
    Layout{Command::SelectByPos, 9, kNoNumber},
    Layout{Command::SelectByBox, 16, kNoNumber},
    Layout{Command::SelectBiggest, 1, kNoNumber},
    Layout{Command::SelectCentral, 4, kNoNumber},
    Layout{Command::SelectedTargetDelete, 0, kNoNumber},
    Layout{Command::TrackModeEnable, 8, kNoNumber},
    Layout{Command::AutoGroupMode, 8, kNoNumber},
    Layout{Command::AutoGroupModeDelete, 0, kNoNumber},
    // V3 six zero bytes; V2 the byte 1.
    Layout{Command::GimbalResetPos, 6, 1},
    Layout{Command::GimbalSpeed, 6, 6},
    Layout{Command::GimbalSpeedPosition, 12, 12},
    Layout{Command::ResetConnection, 0, kNoNumber},
};

// Linear search over kLayouts. A command with no row gives nullptr, and that is how handles tells
// this part's commands from all others.
const Layout* layoutOf(Command command) {
    for (const Layout& l : kLayouts)
        if (l.command == command) return &l;
    return nullptr;
}

// For example, AiEnable with two bytes fits on V2 (want 2) but not on V3 (want 1). A command
// missing from the table never fits.
bool lengthFits(Command command, const std::vector<uint8_t>& p, bool v3) {
    const Layout* l = layoutOf(command);
    if (!l) return false;
    const size_t want = v3 ? l->v3 : l->v2;
    return want == kAny || p.size() == want;
}

// The commands answer serves; every other handled command counts as a setting for apply. The two
// sets do not overlap, so no command is accepted by both apply and answer.
bool isQuery(Command command) {
    switch (command) {
    case Command::ZonePresetList:
    case Command::ZonePresetInfo:
    case Command::ZonePresetNameGet:
    case Command::LimitedYawMinGet:
    case Command::LimitedYawMaxGet:
    case Command::LimitedPitchMinGet:
    case Command::LimitedPitchMaxGet:
    case Command::LimitedAutoSelectGet:
    case Command::LimitedInitPosGet:
    case Command::LimitedEnabledGet:
    case Command::HandTrackStateGet:
    case Command::HandInitPosGet:
        return true;
    default:
        return false;
    }
}

// Reads four little-endian bytes at `at` and copies their bits into a float with memcpy, so the
// value is reinterpreted, not converted. The caller must already know that at + 4 <= p.size().
float f32At(const std::vector<uint8_t>& p, size_t at) {
    const uint32_t bits = korvel::getLe32(&p[at]);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}
// The unsigned word cast to signed, so bytes FF FF FF FF read as -1.
int32_t i32At(const std::vector<uint8_t>& p, size_t at) {
    return static_cast<int32_t>(korvel::getLe32(&p[at]));
}
// The same for two bytes; the gimbal speed commands read their signed hundredths through it.
int16_t i16At(const std::vector<uint8_t>& p, size_t at) {
    return static_cast<int16_t>(korvel::getLe16(&p[at]));
}

// A flag byte is 0 or 1; anything else is not a flag.
std::optional<bool> flagOf(uint8_t byte) {
    if (byte > 1) return std::nullopt;
    return byte == 1;
}

// An empty payload also counts as all zero.
bool allZero(const std::vector<uint8_t>& p) {
    for (uint8_t b : p)
        if (b != 0) return false;
    return true;
}

// A float the camera can act on: no NaN, no infinity.
bool finiteFloats(const std::vector<uint8_t>& p) {
    // Steps over whole four-byte floats only, so a 9-byte payload has bytes 0 to 7 checked and
    // byte 8 ignored. An empty payload passes.
    for (size_t at = 0; at + 4 <= p.size(); at += 4)
        if (!std::isfinite(f32At(p, at))) return false;
    return true;
}

// The (group, mode) pairs the tracker knows: single targets in group 0, groups in group 1.
bool knownTrackMode(int32_t group, int32_t mode) {
    // Example: (0, 4) and (1, 2) pass, while (1, 3) and (2, 0) fail.
    return (group == 0 && mode >= 0 && mode <= 4) || (group == 1 && mode >= 0 && mode <= 2);
}

// The longest name ZonePresetNameSet takes, counted in the bytes after the four-byte id.
constexpr size_t kMaxZoneName = 48;
// Gesture slots run from 0 to 4, both for GestureIndividual's number and for the positions in
// kByNumber.
constexpr size_t kGestureCount = 5;
// The first byte of a V2 AiEnable payload chooses what its flag switches, and a V2 GimbalSpeedCtrl
// payload must begin with kV2SpeedMarker.
constexpr uint8_t kV2SwitchTracking = 0;
constexpr uint8_t kV2SwitchGestures = 5;
constexpr uint8_t kV2SpeedMarker = 3;

// The four-byte little-endian float reply used by the window getters.
std::vector<uint8_t> f32Answer(float v) {
    return korvel::ByteWriter(4).f32le(v).take();
}

} // namespace

// Only the gimbal values come from the config; the rest of state_ keeps its constructed values.
AiTracking::AiTracking(const CameraConfig& cfg) {
    state_.gimbal = cfg.gimbalState;
}

// A command belongs to this part exactly when it has a row in kLayouts.
bool AiTracking::handles(Command command) {
    return layoutOf(command) != nullptr;
}

bool AiTracking::isSetting(Command command) {
    return handles(command) && !isQuery(command);
}

// Returns false for a query, for a foreign command, for the wrong length under the given protocol,
// or for values that fail a check. Every case checks before it writes, so a false return leaves
// state_ unchanged.
bool AiTracking::apply(Command command, const std::vector<uint8_t>& p, bool v3) {
    if (!isSetting(command) || !lengthFits(command, p, v3)) return false;
    AiTrackingState& s = state_;
    // Computed once for the flag cases below. Only a one-byte payload of 0 or 1 yields a value, so
    // a byte such as 2 gives nullopt and the case refuses it.
    const auto flag = p.size() == 1 ? flagOf(p[0]) : std::nullopt;
    switch (command) {
    case Command::AiEnable:
        // V2 sends a two-byte (function, flag) pair, which is handled separately; V3 sends a
        // single flag byte.
        if (!v3) return applyV2Switch(p);
        if (!flag) return false;
        s.enabled = *flag;
        return true;
    case Command::GestureIndividual:
        // V2: the gesture's number, then its flag.
        if (p[0] >= kGestureCount || !flagOf(p[1])) return false;
        s.gestures[p[0]] = p[1] == 1;
        return true;
    case Command::GestureTargetSelect:
    case Command::GestureZoom:
    case Command::GestureDynamicZoom:
    case Command::DynamicZoomMirror:
    case Command::GestureRecord: {
        if (!flag) return false;
        // Maps each single-gesture command to its slot in gestures. It uses the same indexing as
        // GestureIndividual, so both requests change the same entry.
        static constexpr Command kByNumber[kGestureCount] = {
            Command::GestureTargetSelect, Command::GestureZoom, Command::GestureDynamicZoom,
            Command::DynamicZoomMirror, Command::GestureRecord};
        for (size_t k = 0; k < kGestureCount; ++k)
            if (kByNumber[k] == command) s.gestures[k] = *flag;
        return true;
    }
    case Command::GestureZoomFactor:
        // NaN would pass the <= 0 comparison, so finiteFloats must run first. Zero, negative and
        // infinite factors are refused as well.
        if (!finiteFloats(p) || f32At(p, 0) <= 0.0f) return false;
        s.gestureZoomFactor = f32At(p, 0);
        return true;
    case Command::ButtonSwitch:
    case Command::ZoneTrackState:
    case Command::AutoZoom:
    case Command::PositionChanged:
    case Command::YawReverseOld:
    case Command::YawReverse: {
        if (!flag) return false;
        // PositionChanged, YawReverseOld and YawReverse all fall through to the last branch and
        // set the same yawReversed flag.
        bool& target = command == Command::ButtonSwitch     ? s.buttonSwitch
                       : command == Command::ZoneTrackState ? s.zoneTrackState
                       : command == Command::AutoZoom       ? s.autoZoom
                                                            : s.yawReversed;
        target = *flag;
        return true;
    }
    // The bytes in these cases are stored as sent, with no range check.
    case Command::TrackingMode:
        s.verticalMode = p[0];
        return true;
    case Command::TrackSpeedType:
        s.trackSpeed = p[0];
        return true;
    case Command::HandTrackMode:
        s.handMode = p[0];
        return true;
    case Command::ZoneTrackGimbalEnable:
        s.zoneTrackGimbal = p[0];
        return true;
    case Command::HandTrackGimbalEnable:
        s.handGimbal = p[0];
        return true;
    case Command::LimitedAutoSelectSet:
        s.limitedAutoSelect = p[0];
        return true;
    case Command::LimitedEnabledSet:
        s.limitedEnabled = p[0];
        return true;
    case Command::ResetConnection:
        // Only the counter changes; no other state is reset.
        ++s.connectionResets;
        return true;
    default:
        break;
    }
    // The helpers own disjoint sets of commands. Each returns false both for a command it does not
    // own and for a payload it rejects, so a rejection by one simply falls through the others.
    return applyZone(command, p) || applyWindow(command, p) || applyGimbal(command, p, v3) ||
           applyTarget(command, p);
}

bool AiTracking::applyV2Switch(const std::vector<uint8_t>& p) {
    // The table has already ensured two bytes. Example: 00 01 enables tracking, 05 00 turns
    // gesture control off, and 01 01 is refused.
    const auto flag = flagOf(p[1]);
    if (!flag) return false;
    if (p[0] == kV2SwitchTracking) {
        state_.enabled = *flag;
        return true;
    }
    if (p[0] == kV2SwitchGestures) {
        state_.gestureControl = *flag;
        return true;
    }
    return false;
}

bool AiTracking::applyZone(Command command, const std::vector<uint8_t>& p) {
    AiTrackingState& s = state_;
    switch (command) {
    case Command::ZonePresetAdd:
    case Command::ZonePresetUpdate: {
        // The float check starts after the first four bytes, so only the remaining bytes must form
        // finite floats.
        auto preset = readPreset(PresetForm::Float, p);
        if (!preset || !finiteFloats(std::vector<uint8_t>(p.begin() + 4, p.end()))) return false;
        const auto existing = s.zonePresets.find(preset->id);
        // Update needs an existing id and keeps the stored name, whereas Add creates a new entry
        // or overwrites an existing one whole.
        if (command == Command::ZonePresetUpdate) {
            if (existing == s.zonePresets.end()) return false;
            preset->name = existing->second.name; // the name has a request of its own
        }
        s.zonePresets[preset->id] = std::move(*preset);
        return true;
    }
    case Command::ZonePresetDelete:
        // erase returns the number of entries removed, so deleting an unknown id returns false.
        return s.zonePresets.erase(i32At(p, 0)) == 1;
    case Command::ZonePresetTrigger: {
        const auto it = s.zonePresets.find(i32At(p, 0));
        if (it == s.zonePresets.end()) return false;
        // Only the triggered id is recorded; the preset itself does not change.
        s.zoneTriggered = it->first;
        return true;
    }
    case Command::ZonePresetNameSet: {
        // The id, then the raw name bytes without a terminating zero.
        if (p.size() < 4 || p.size() - 4 > kMaxZoneName) return false;
        const auto it = s.zonePresets.find(i32At(p, 0));
        if (it == s.zonePresets.end()) return false;
        // The name travels without a terminator, so any zero byte inside it is refused.
        for (size_t i = 4; i < p.size(); ++i)
            if (p[i] == 0) return false;
        it->second.name.assign(p.begin() + 4, p.end());
        return true;
    }
    case Command::LimitedInitPosSet:
    case Command::HandInitPosSet: {
        auto preset = readPreset(PresetForm::Float, p);
        if (!preset || !finiteFloats(std::vector<uint8_t>(p.begin() + 4, p.end()))) return false;
        (command == Command::LimitedInitPosSet ? s.limitedInitPos : s.handInitPos) = std::move(*preset);
        return true;
    }
    case Command::LimitedInitPosReset:
        // Empties the optional, so a later LimitedInitPosTrigger is refused until a new position
        // is set.
        s.limitedInitPos.reset();
        return true;
    case Command::HandInitPosReset:
        s.handInitPos.reset();
        return true;
    case Command::LimitedInitPosTrigger:
    case Command::HandInitPosTrigger: {
        const auto& pos = command == Command::LimitedInitPosTrigger ? s.limitedInitPos : s.handInitPos;
        // Nothing to go to: the camera refuses.
        if (!pos) return false;
        // Only a counter records the move.
        ++(command == Command::LimitedInitPosTrigger ? s.limitedInitTriggers : s.handInitTriggers);
        return true;
    }
    default:
        return false;
    }
}

bool AiTracking::applyWindow(Command command, const std::vector<uint8_t>& p) {
    struct Edge {
        Command set;
        Command reset;
        bool hand;
        float TrackWindow::*field;
    };
    // Each row ties a set command and a reset command to one TrackWindow field, of either the hand
    // window or the limited window, through a member pointer, so all eight pairs share one loop.
    static constexpr Edge kEdges[] = {
        {Command::LimitedYawMinSet, Command::LimitedYawMinReset, false, &TrackWindow::yawMin},
        {Command::LimitedYawMaxSet, Command::LimitedYawMaxReset, false, &TrackWindow::yawMax},
        {Command::LimitedPitchMinSet, Command::LimitedPitchMinReset, false, &TrackWindow::pitchMin},
        {Command::LimitedPitchMaxSet, Command::LimitedPitchMaxReset, false, &TrackWindow::pitchMax},
        {Command::HandYawMinSet, Command::HandYawMinReset, true, &TrackWindow::yawMin},
        {Command::HandYawMaxSet, Command::HandYawMaxReset, true, &TrackWindow::yawMax},
        {Command::HandPitchMinSet, Command::HandPitchMinReset, true, &TrackWindow::pitchMin},
        {Command::HandPitchMaxSet, Command::HandPitchMaxReset, true, &TrackWindow::pitchMax},
    };
    for (const Edge& e : kEdges) {
        TrackWindow& window = e.hand ? state_.hand : state_.limited;
        if (command == e.reset) {
            // The reset value is whatever a default-constructed TrackWindow holds for that field,
            // not a number written here.
            window.*e.field = TrackWindow{}.*e.field;
            return true;
        }
        if (command == e.set) {
            // The table has already ensured four bytes, so exactly one float is checked and
            // stored.
            if (!finiteFloats(p)) return false;
            window.*e.field = f32At(p, 0);
            return true;
        }
    }
    return false;
}

bool AiTracking::applyGimbal(Command command, const std::vector<uint8_t>& p, bool v3) {
    AiTrackingState& s = state_;
    switch (command) {
    case Command::GimbalSpeedCtrl: {
        // The third value first, then the first and the second; V2 leads with the byte 3.
        const size_t at = v3 ? 0 : 1;
        if (!v3 && p[0] != kV2SpeedMarker) return false;
        // Copies just the twelve float bytes, so the float check and the offsets below start at
        // the first value under either protocol.
        const std::vector<uint8_t> values(p.begin() + static_cast<long>(at), p.end());
        if (!finiteFloats(values)) return false;
        s.aiSpeed = {f32At(values, 4), f32At(values, 8), f32At(values, 0)};
        return true;
    }
    case Command::GimbalMotorAngle:
        // The third angle first: the gimbal turns to (first, second, third) as its attitude.
        if (!finiteFloats(p)) return false;
        // Indexes 3 to 5 of gimbal hold the attitude; indexes 0 to 2 are left untouched.
        s.gimbal[3] = f32At(p, 4);
        s.gimbal[4] = f32At(p, 8);
        s.gimbal[5] = f32At(p, 0);
        return true;
    case Command::GimbalStop:
        // Clears both the float AI speed and the hundredths speed.
        s.aiSpeed = {};
        s.speed = {};
        ++s.stops;
        return true;
    case Command::GimbalBootPosReset:
        ++s.bootPosResets;
        return true;
    case Command::GimbalBootPosTrigger:
        // V3 sends 1 or nothing.
        if (v3 && !(p.empty() || (p.size() == 1 && p[0] == 1))) return false;
        ++s.bootPosTriggers;
        return true;
    case Command::GimbalResetPos:
        if (v3 ? !allZero(p) : p[0] != 1) return false;
        // Under either protocol, the attitude at indexes 3 to 5 returns to zero.
        s.gimbal[3] = s.gimbal[4] = s.gimbal[5] = 0.0f;
        ++s.positionResets;
        return true;
    case Command::GimbalSpeed:
        // Hundredths: the third value first.
        s.speed = {i16At(p, 2), i16At(p, 4), i16At(p, 0)};
        return true;
    case Command::GimbalSpeedPosition:
        // Hundredths: arguments 4, 5, 6, then 1, 2, 3.
        for (size_t k = 0; k < 3; ++k) {
            s.speedPosition[k + 3] = i16At(p, 2 * k);
            s.speedPosition[k] = i16At(p, 6 + 2 * k);
        }
        return true;
    default:
        return false;
    }
}

bool AiTracking::applyTarget(Command command, const std::vector<uint8_t>& p) {
    AiTrackingState& s = state_;
    switch (command) {
    case Command::TargetSelect:
        // The V2 target select carries one byte, and it must be 0.
        if (p[0] != 0) return false;
        s.targetSelected = true;
        return true;
    case Command::TargetRelease:
        s.targetSelected = false;
        return true;
    case Command::SelectByPos:
        // Only the two position floats are checked; byte 8 is kept as a plain argument.
        if (!finiteFloats(std::vector<uint8_t>(p.begin(), p.begin() + 8))) return false;
        s.pick = TargetPick::Position;
        s.pickValues = {f32At(p, 0), f32At(p, 4), 0.0f, 0.0f};
        s.pickArgument = p[8];
        return true;
    case Command::SelectByBox:
        if (!finiteFloats(p)) return false;
        s.pick = TargetPick::Box;
        s.pickValues = {f32At(p, 0), f32At(p, 4), f32At(p, 8), f32At(p, 12)};
        s.pickArgument = 0;
        return true;
    case Command::SelectBiggest:
        s.pick = TargetPick::Biggest;
        s.pickValues = {};
        s.pickArgument = p[0];
        return true;
    case Command::SelectCentral:
        s.pick = TargetPick::Central;
        s.pickValues = {};
        s.pickArgument = i32At(p, 0);
        return true;
    case Command::SelectedTargetDelete:
        s.pick = TargetPick::None;
        s.pickValues = {};
        s.pickArgument = 0;
        // Deleting the selection also drops the enabled track mode.
        s.trackMode.reset();
        return true;
    case Command::TrackModeEnable: {
        // Example: group 1 with mode 2 is stored, but group 1 with mode 3 is refused.
        const int32_t group = i32At(p, 0), mode = i32At(p, 4);
        if (!knownTrackMode(group, mode)) return false;
        s.trackMode = std::array<int32_t, 2>{group, mode};
        return true;
    }
    case Command::AutoGroupMode:
        // Any non-zero byte among the eight refuses the request.
        if (!allZero(p)) return false;
        s.autoGroup = true;
        return true;
    case Command::AutoGroupModeDelete:
        s.autoGroup = false;
        return true;
    default:
        return false;
    }
}

std::optional<std::vector<uint8_t>> AiTracking::answer(Command command, const std::vector<uint8_t>& p) const {
    // Queries exist on V3 only.
    if (!isQuery(command) || !lengthFits(command, p, true)) return std::nullopt;
    const AiTrackingState& s = state_;
    switch (command) {
    case Command::ZonePresetList:
        return zonePresetListAnswer(s.zonePresets);
    case Command::ZonePresetInfo:
    case Command::ZonePresetNameGet: {
        const auto it = s.zonePresets.find(i32At(p, 0));
        if (it == s.zonePresets.end()) return std::nullopt;
        if (command == Command::ZonePresetInfo) return writePreset(PresetForm::Float, it->second);
        // The name reply carries the raw bytes with no terminator.
        return std::vector<uint8_t>(it->second.name.begin(), it->second.name.end());
    }
    case Command::LimitedYawMinGet:
        return f32Answer(s.limited.yawMin);
    case Command::LimitedYawMaxGet:
        return f32Answer(s.limited.yawMax);
    case Command::LimitedPitchMinGet:
        return f32Answer(s.limited.pitchMin);
    case Command::LimitedPitchMaxGet:
        return f32Answer(s.limited.pitchMax);
    case Command::LimitedAutoSelectGet:
        return std::vector<uint8_t>{s.limitedAutoSelect};
    case Command::LimitedEnabledGet:
        return std::vector<uint8_t>{s.limitedEnabled};
    case Command::LimitedInitPosGet:
    case Command::HandInitPosGet: {
        const auto& pos = command == Command::LimitedInitPosGet ? s.limitedInitPos : s.handInitPos;
        // An unset position answers with the encoding of a default StoredPreset rather than
        // refusing.
        return writePreset(PresetForm::Float, pos.value_or(StoredPreset{}));
    }
    case Command::HandTrackStateGet:
        return handTrackStateAnswer(s.hand, s.handMode, s.handGimbal);
    default:
        return std::nullopt;
    }
}

// Replies with ids only, four little-endian bytes each, in ascending order because std::map
// iterates sorted, so -1 comes before 0. There is no count prefix, and no presets gives an empty
// reply.
std::vector<uint8_t> zonePresetListAnswer(const std::map<int32_t, StoredPreset>& presets) {
    korvel::ByteWriter w(4 * presets.size());
    for (const auto& [id, preset] : presets)
        w.le32(static_cast<uint32_t>(id));
    return w.take();
}

// 21 bytes in all: four floats (16), the mode widened to 32 bits (4), then the gimbal byte (1).
std::vector<uint8_t> handTrackStateAnswer(const TrackWindow& window, uint8_t mode, uint8_t gimbal) {
    return korvel::ByteWriter(21)
        .f32le(window.yawMin)
        .f32le(window.yawMax)
        .f32le(window.pitchMin)
        .f32le(window.pitchMax)
        .le32(mode)
        .u8(gimbal)
        .take();
}

} // namespace camsim
