// AI tracking operations: enable, status, tracking modes, target selection, gestures and auto zoom.
#include "korvel/commands/ai_answers.h"
#include "korvel/commands/ai_commands.h"
#include "korvel/commands/call_paths.h"
#include "korvel/log/log.h"

namespace korvel {
namespace {
// Maps a bool to the byte 1 or 0 for the two-byte payloads below.
uint8_t flag(bool on) {
    return on ? 1 : 0;
}
} // namespace

int AiCommands::aiSetEnabledR(bool enabled) {
    // Protocol version 0 sends command 9 with sub-byte 0 before the flag; later versions use
    // command 83 with a flag payload.
    if (t_.protoVer() == 0) return protocolSet(t_, aiRow(__func__, 9), {0, flag(enabled)});
    return protocolSet(t_, aiRow(__func__, 83), flagPayload(enabled));
}

int AiCommands::aiGetAiStatusR(AiStatus* status, Callback callback, void* context, GetMethod method) {
    const AiStatus cached = t_.commandCache().aiStatus;
    CallbackGetRow<AiStatus> row{aiRow(__func__, 15),
                                 {},
                                 aiStatusParseFor(t_.protoVer(), t_.productType()),
                                 &cached,
                                 [this](const AiStatus& s) {
                                     // When this step runs it stores the parsed status in the
                                     // command cache, so the next call's cached copy is this
                                     // status.
                                     t_.editCommandCache([&s](CommandCache& c) { c.aiStatus = s; });
                                     KLOGD("AI Status: %d %d %d %f", s.flag0, s.flag1, s.value1, s.zoomRatio);
                                 }};
    return callbackGet(t_, row, status, std::move(callback), context, method);
}

int AiCommands::aiSetGestureCtrlR(bool enabled) {
    // Sent as command 9 with sub-byte 5 on every protocol version, unlike aiSetEnabledR, which
    // moves to command 83 after version 0.
    return protocolSet(t_, aiRow(__func__, 9), {5, flag(enabled)});
}

// Selecting sends command 11 with one zero byte; releasing sends command 10 alone.
int AiCommands::aiSetTargetSelectR(bool select) {
    if (select) return protocolSet(t_, aiRow(__func__, 11), {0});
    return protocolSet(t_, aiRow(__func__, 10));
}

int AiCommands::aiSetTrackingModeR(AiVerticalTrackType mode) {
    // The enum value is cast to one byte, so only its low eight bits are sent.
    return protocolSet(t_, aiRow(__func__, 13), u8Payload(static_cast<uint8_t>(mode)));
}
int AiCommands::aiSetGestureZoomFactorR(float factor) {
    return protocolSet(t_, aiRow(__func__, 17), f32Payload(factor));
}
int AiCommands::aiSetButtonSwitchR(bool on) {
    return protocolSet(t_, aiRow(__func__, 18), flagPayload(on));
}
int AiCommands::aiSetGestureTargetSelectR(bool on) {
    return protocolSet(t_, aiRow(__func__, 73), flagPayload(on));
}
int AiCommands::aiSetGestureZoomR(bool on) {
    return protocolSet(t_, aiRow(__func__, 74), flagPayload(on));
}
int AiCommands::aiSetGestureRecord(bool on) {
    return protocolSet(t_, aiRow(__func__, 75), flagPayload(on));
}

int AiCommands::aiSetGestureCtrlIndividualR(int gesture, bool enabled) {
    // On version 0 the gesture number is cast to one byte unchecked, so 256 would be sent as 0.
    if (t_.protoVer() == 0)
        return protocolSet(t_, aiRow(__func__, 12), {static_cast<uint8_t>(gesture), flag(enabled)});
    // Gestures 0 to 4 have a command each; any other has none and is refused.
    static constexpr uint16_t kGestureCommands[] = {73, 74, 77, 78, 75};
    // Gestures map by index: 0 to 73, 1 to 74, 2 to 77, 3 to 78, 4 to 75; gesture 2 thus sends the
    // same command as aiSetGestureDynamicZoomR.
    if (gesture < 0 || gesture >= static_cast<int>(std::size(kGestureCommands))) {
        KLOGE("%s: gesture %d has no command", __func__, gesture);
        return -1;
    }
    return protocolSet(t_, aiRow(__func__, kGestureCommands[gesture]), flagPayload(enabled));
}

int AiCommands::aiSetGestureDynamicZoomR(bool on) {
    return protocolSet(t_, aiRow(__func__, 77), flagPayload(on));
}
int AiCommands::aiSetDynamicZoomMirrorR(bool on) {
    return protocolSet(t_, aiRow(__func__, 78), flagPayload(on));
}
int AiCommands::aiSetZoneTrackStateR(int state) {
    return protocolSet(t_, aiRow(__func__, 79), flagPayload(state != 0));
}
int AiCommands::aiSetAiAutoZoomR(int on) {
    return protocolSet(t_, aiRow(__func__, 80), flagPayload(on != 0));
}
int AiCommands::aiSetTrackSpeedTypeR(AiTrackSpeedType type) {
    return protocolSet(t_, aiRow(__func__, 87), u8Payload(static_cast<uint8_t>(type)));
}

int AiCommands::aiSetSelectTargetByPos(float x, float y, int third) {
    // Nine bytes: x and y as little-endian floats, then third cut to one byte.
    return protocolSet(t_, aiRow(__func__, 88),
                       ByteWriter(9).f32le(x).f32le(y).u8(static_cast<uint8_t>(third)).take());
}
int AiCommands::aiSetSelectTargetByBox(float first, float second, float third, float fourth) {
    return protocolSet(t_, aiRow(__func__, 89),
                       ByteWriter(16).f32le(first).f32le(second).f32le(third).f32le(fourth).take());
}
int AiCommands::aiSetSelectBiggestTarget(int value) {
    // The biggest-target request carries one byte, while the central one below carries a 32-bit
    // value.
    return protocolSet(t_, aiRow(__func__, 90), u8Payload(static_cast<uint8_t>(value)));
}
int AiCommands::aiSetSelectCentralTarget(int value) {
    return protocolSet(t_, aiRow(__func__, 91), i32Payload(value));
}
int AiCommands::aiDelSelectedTargetR() {
    return protocolSet(t_, aiRow(__func__, 92));
}

namespace {
// One row per tracking mode type, holding the group and mode that are written as two little-endian
// 32-bit values.
struct TrackMode {
    int type;
    int32_t group;
    int32_t mode;
};
// The (group, mode) pair of each tracking mode type the camera knows.
constexpr TrackMode kTrackModes[] = {{1, 0, 0}, {2, 0, 4},  {3, 0, 3},  {4, 0, 2},
                                     {5, 0, 1}, {10, 1, 0}, {11, 1, 2}, {12, 1, 1}};
} // namespace

int AiCommands::aiSetAiTrackModeEnabledR(AiTrackModeType type, bool enable) {
    // Disabling sends a delete: command 95 for auto group, and for any other type, unknown ones
    // included, the selected-target delete, command 92.
    if (!enable) return type == AiTrackModeAutoGroup ? aiDelAutoGroupModeR() : aiDelSelectedTargetR();
    // Enabling auto group sends command 94 with eight zero bytes.
    if (type == AiTrackModeAutoGroup) return protocolSet(t_, aiRow(__func__, 94), std::vector<uint8_t>(8, 0));
    // A linear search of the table; type 11, for example, sends command 93 with group 1 then mode
    // 2, eight bytes in all.
    for (const TrackMode& m : kTrackModes)
        if (m.type == type)
            return protocolSet(t_, aiRow(__func__, 93),
                               ByteWriter(8)
                                   .le32(static_cast<uint32_t>(m.group))
                                   .le32(static_cast<uint32_t>(m.mode))
                                   .take());
    // A type that is neither auto group nor in the table sends nothing and returns -1.
    KLOGE("%s: tracking mode type %d has no command", __func__, static_cast<int>(type));
    return -1;
}

int AiCommands::aiDelAutoGroupModeR() {
    return protocolSet(t_, aiRow(__func__, 95));
}

} // namespace korvel
