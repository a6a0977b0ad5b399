// Zone presets, limited-zone tracking and hand tracking. Their positions always travel in the float form.
#include "korvel/commands/ai_answers.h"
#include "korvel/commands/ai_commands.h"
#include "korvel/commands/call_paths.h"
#include "korvel/commands/preset_codecs.h"
#include "korvel/log/log.h"

namespace korvel {

// Encodes with the float form whatever the link or product type.
int AiCommands::sendFloatPreset(const char* name, uint16_t cmdId, const PresetPosInfo* info) {
    if (!info) return -1;
    return protocolSet(t_, aiRow(name, cmdId), encodePresetFloat(*info));
}

// The payload is taken by value and moved into the row; label is captured as a pointer, and the
// callers here pass string literals, which outlive the call.
int AiCommands::getFloatPreset(const char* name, uint16_t cmdId, std::vector<uint8_t> payload,
                               const char* label, PresetPosInfo* info, Callback callback, void* context,
                               GetMethod method) {
    CallbackGetRow<PresetPosInfo> row{
        aiRow(name, cmdId), std::move(payload), parsePresetFloat, nullptr, [label](const PresetPosInfo& p) {
            KLOGD("%s: %d %f %f %f %f %f", label, p.id, p.pos1, p.pos2, p.pos3, p.pos4, p.pos5);
        }};
    return callbackGet(t_, row, info, std::move(callback), context, method);
}

// ---- Zone presets ----

int AiCommands::aiGetZonePresetListR(DevDataArray* list, Callback callback, void* context, GetMethod method) {
    // The answer holds four bytes per preset.
    CallbackGetRow<DevDataArray> row{
        aiRow(__func__, 19), {}, parseI32List, nullptr, [](const DevDataArray& l) {
            // The logged number is the parsed count times four, so three ids log as 12.
            KLOGD("Zone Preset num: %d", l.count * 4);
        }};
    return callbackGet(t_, row, list, std::move(callback), context, method);
}

int AiCommands::aiAddZonePresetR(PresetPosInfo* info) {
    // Adds use command 20 and updates 22, both with the same float encoding.
    return sendFloatPreset(__func__, 20, info);
}
int AiCommands::aiDelZonePresetR(int id) {
    // The id goes as a 32-bit value, as it does for triggering with command 26.
    return protocolSet(t_, aiRow(__func__, 21), i32Payload(id));
}
int AiCommands::aiUpdZonePresetUpdateR(PresetPosInfo* info) {
    return sendFloatPreset(__func__, 22, info);
}

int AiCommands::aiGetZonePresetInfoWithIdR(PresetPosInfo* info, int id, Callback callback, void* context,
                                           GetMethod method) {
    // The id travels as a 32-bit value here, while the init-position reads send a one-byte
    // selector.
    return getFloatPreset(__func__, 23, i32Payload(id), "Zone Preset info", info, std::move(callback),
                          context, method);
}

int AiCommands::aiGetZonePresetNameWithIdR(DevDataArray* name, int id, Callback callback, void* context,
                                           GetMethod method) {
    // Names are parsed raw on every link, unlike gimbal preset names, which are Base64 on the
    // network link.
    CallbackGetRow<DevDataArray> row{aiRow(__func__, 24), i32Payload(id), parseNameRaw, nullptr,
                                     [](const DevDataArray& n) { KLOGD("Zone Preset info: %s", n.text); }};
    return callbackGet(t_, row, name, std::move(callback), context, method);
}

int AiCommands::aiSetZonePresetNameWithIdR(const std::string& name, int id) {
    // No length limit and no terminator: the id as a little-endian 32-bit value, then the raw
    // bytes, so a 5-byte name gives 9 bytes.
    return protocolSet(
        t_, aiRow(__func__, 25),
        ByteWriter(4 + name.size()).le32(static_cast<uint32_t>(id)).bytes(name.data(), name.size()).take());
}

int AiCommands::aiTrgZonePresetR(int id) {
    return protocolSet(t_, aiRow(__func__, 26), i32Payload(id));
}
int AiCommands::aiSetZoneTrackGimbalEnabledR(int value) {
    // The value is cut to one byte, so 256 would be sent as 0.
    return protocolSet(t_, aiRow(__func__, 27), u8Payload(static_cast<uint8_t>(value)));
}

// ---- Limited-zone tracking ----

int AiCommands::getLimitedZoneValue(const char* name, uint16_t cmdId, float& value, int selector) {
    // value is written only inside the answer step, so it is left unchanged whenever that step
    // does not run.
    return protocolGet(
        t_, aiRow(name, cmdId), [&value](const Answer& a) { value = a.f32(0); },
        u8Payload(static_cast<uint8_t>(selector)));
}

int AiCommands::aiSetLimitedZoneTrackYawMinR(float value) {
    // Each limit pairs an even set command with the odd get after it: yaw min 28 and 29, yaw max
    // 30 and 31, pitch min 32 and 33, pitch max 34 and 35.
    return protocolSet(t_, aiRow(__func__, 28), f32Payload(value));
}
int AiCommands::aiGetLimitedZoneTrackYawMinR(float& value, int selector) {
    return getLimitedZoneValue(__func__, 29, value, selector);
}
int AiCommands::aiSetLimitedZoneTrackYawMaxR(float value) {
    return protocolSet(t_, aiRow(__func__, 30), f32Payload(value));
}
int AiCommands::aiGetLimitedZoneTrackYawMaxR(float& value, int selector) {
    return getLimitedZoneValue(__func__, 31, value, selector);
}
int AiCommands::aiSetLimitedZoneTrackPitchMinR(float value) {
    return protocolSet(t_, aiRow(__func__, 32), f32Payload(value));
}
int AiCommands::aiGetLimitedZoneTrackPitchMinR(float& value, int selector) {
    return getLimitedZoneValue(__func__, 33, value, selector);
}
int AiCommands::aiSetLimitedZoneTrackPitchMaxR(float value) {
    return protocolSet(t_, aiRow(__func__, 34), f32Payload(value));
}
int AiCommands::aiGetLimitedZoneTrackPitchMaxR(float& value, int selector) {
    return getLimitedZoneValue(__func__, 35, value, selector);
}

int AiCommands::aiSetLimitedZoneTrackAutoSelectR(unsigned char value) {
    return protocolSet(t_, aiRow(__func__, 36), u8Payload(value));
}
int AiCommands::aiGetLimitedZoneTrackAutoSelectR(unsigned char& value) {
    // Reads byte 0 of the answer and, unlike the float limits, sends no selector.
    return protocolGet(t_, aiRow(__func__, 37), [&value](const Answer& a) { value = a.u8(0); });
}

int AiCommands::aiSetLimitedZoneTrackInitPosR(PresetPosInfo* info) {
    return sendFloatPreset(__func__, 38, info);
}
int AiCommands::aiGetLimitedZoneTrackInitPosR(PresetPosInfo* info, int selector, Callback callback,
                                              void* context, GetMethod method) {
    // The selector is cut to one byte before sending.
    return getFloatPreset(__func__, 39, u8Payload(static_cast<uint8_t>(selector)),
                          "Limited zone Track Init Position", info, std::move(callback), context, method);
}

// The resets, commands 40 to 45, carry no payload.
int AiCommands::aiRstLimitedZoneTrackInitPosR() {
    return protocolSet(t_, aiRow(__func__, 40));
}
int AiCommands::aiTrgLimitedZoneTrackInitPosR() {
    return protocolSet(t_, aiRow(__func__, 41));
}
int AiCommands::aiRstLimitedZoneTrackYawMinR() {
    return protocolSet(t_, aiRow(__func__, 42));
}
int AiCommands::aiRstLimitedZoneTrackYawMaxR() {
    return protocolSet(t_, aiRow(__func__, 43));
}
int AiCommands::aiRstLimitedZoneTrackPitchMinR() {
    return protocolSet(t_, aiRow(__func__, 44));
}
int AiCommands::aiRstLimitedZoneTrackPitchMaxR() {
    return protocolSet(t_, aiRow(__func__, 45));
}

int AiCommands::aiSetLimitedZoneTrackEnabledR(unsigned char value) {
    // Enable takes 46 and its read 47, the same one-byte form as auto select.
    return protocolSet(t_, aiRow(__func__, 46), u8Payload(value));
}
int AiCommands::aiGetLimitedZoneTrackEnabledR(unsigned char& value) {
    return protocolGet(t_, aiRow(__func__, 47), [&value](const Answer& a) { value = a.u8(0); });
}

// ---- Hand tracking ----

int AiCommands::aiSetHandTrackModeR(AiHandTrackType mode) {
    // The mode enum is cast to one byte, so only its low eight bits are sent.
    return protocolSet(t_, aiRow(__func__, 58), u8Payload(static_cast<uint8_t>(mode)));
}

int AiCommands::aiGetHandTrackStateR(AiHandTrackStateInfo* state, int selector, Callback callback,
                                     void* context, GetMethod method) {
    // The selector goes as one byte; parseHandTrackState fills four floats, a 32-bit value and a
    // byte.
    CallbackGetRow<AiHandTrackStateInfo> row{aiRow(__func__, 59), u8Payload(static_cast<uint8_t>(selector)),
                                             parseHandTrackState, nullptr, [](const AiHandTrackStateInfo& s) {
                                                 // The log puts value5 first, then value1 to value4,
                                                 // then value6.
                                                 KLOGD("Hand Track Init Position: %d %f %f %f %f %d",
                                                       s.value5, s.value1, s.value2, s.value3, s.value4,
                                                       s.value6);
                                             }};
    return callbackGet(t_, row, state, std::move(callback), context, method);
}

int AiCommands::aiSetHandTrackInitPosR(PresetPosInfo* info) {
    // Set with command 60 in float form; aiGetHandTrackInitPosR reads it back with 61 by selector.
    return sendFloatPreset(__func__, 60, info);
}
int AiCommands::aiGetHandTrackInitPosR(PresetPosInfo* info, int selector, Callback callback, void* context,
                                       GetMethod method) {
    return getFloatPreset(__func__, 61, u8Payload(static_cast<uint8_t>(selector)), "Hand Track Init Position",
                          info, std::move(callback), context, method);
}

int AiCommands::aiRstHandTrackInitPosR() {
    return protocolSet(t_, aiRow(__func__, 62));
}
int AiCommands::aiTrgHandTrackInitPosR() {
    return protocolSet(t_, aiRow(__func__, 63));
}
// Hand zone limits are set with commands 64 to 67; this group has no matching reads.
int AiCommands::aiSetHandZoneYawMinR(float value) {
    return protocolSet(t_, aiRow(__func__, 64), f32Payload(value));
}
int AiCommands::aiSetHandZoneYawMaxR(float value) {
    return protocolSet(t_, aiRow(__func__, 65), f32Payload(value));
}
int AiCommands::aiSetHandZonePitchMinR(float value) {
    return protocolSet(t_, aiRow(__func__, 66), f32Payload(value));
}
int AiCommands::aiSetHandZonePitchMaxR(float value) {
    return protocolSet(t_, aiRow(__func__, 67), f32Payload(value));
}
// The resets run max before min: yaw max 68, yaw min 69, pitch max 70, pitch min 71, the reverse
// of the order the setters use.
int AiCommands::aiRstHandZoneYawMaxR() {
    return protocolSet(t_, aiRow(__func__, 68));
}
int AiCommands::aiRstHandZoneYawMinR() {
    return protocolSet(t_, aiRow(__func__, 69));
}
int AiCommands::aiRstHandZonePitchMaxR() {
    return protocolSet(t_, aiRow(__func__, 70));
}
int AiCommands::aiRstHandZonePitchMinR() {
    return protocolSet(t_, aiRow(__func__, 71));
}
int AiCommands::aiSetHandTrackGimbalEnabledR(int value) {
    // The value is cut to one byte, as in aiSetZoneTrackGimbalEnabledR.
    return protocolSet(t_, aiRow(__func__, 72), u8Payload(static_cast<uint8_t>(value)));
}

} // namespace korvel
