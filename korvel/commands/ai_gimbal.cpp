// AI-group gimbal operations: speed and angle moves, state, stop, yaw direction and the boot position.
#include "korvel/commands/ai_answers.h"
#include "korvel/commands/ai_commands.h"
#include "korvel/commands/call_paths.h"
#include "korvel/commands/preset_codecs.h"
#include "korvel/log/log.h"

namespace korvel {

// The camera takes the third value first.
int AiCommands::aiSetGimbalSpeedCtrlR(double first, double second, double third) {
    // Thirteen bytes cover the leading 3, written only on protocol version 0, plus three four-byte
    // floats.
    ByteWriter w(13);
    if (t_.protoVer() == 0) w.u8(3);
    // Each double is narrowed to float before writing, so precision past float is lost.
    w.f32le(static_cast<float>(third)).f32le(static_cast<float>(first)).f32le(static_cast<float>(second));
    return protocolSet(t_, aiRow(__func__, 0), w.take());
}

int AiCommands::aiSetGimbalMotorAngleR(float first, float second, float third) {
    // Same value order as the speed request, but with no leading byte on any protocol version:
    // twelve bytes.
    return protocolSet(t_, aiRow(__func__, 1), ByteWriter(12).f32le(third).f32le(first).f32le(second).take());
}

int AiCommands::aiGetGimbalStateR(AiGimbalStateInfo* info, Callback callback, void* context,
                                  GetMethod method) {
    // A local copy, so the pointer in the row stays valid through the call and does not follow
    // later cache edits.
    const AiGimbalStateInfo cached = t_.commandCache().gimbalState;
    CallbackGetRow<AiGimbalStateInfo> row{
        aiRow(__func__, 7),
        {},
        t_.devMode() == kModeUsb ? parseGimbalStateTenths : parseGimbalStateWords,
        &cached,
        [](const AiGimbalStateInfo& s) {
            // Only values 3 to 5 of the nine are logged, as x, y and z.
            KLOGD("x = %f; y = %f; z = %f", s.values[3], s.values[4], s.values[5]);
        }};
    return callbackGet(t_, row, info, std::move(callback), context, method);
}

int AiCommands::aiSetGimbalStop() {
    return protocolSet(t_, aiRow(__func__, 8));
}

int AiCommands::aiSetGimbalYawDirReverseR(int reverse) {
    const int product = t_.productType();
    // Product types 0, 1 and 2 use command 85; every other type, negative ones included, uses 86.
    const uint16_t cmdId = product == 0 || product == 1 || product == 2 ? 85 : 86;
    return protocolSet(t_, aiRow(__func__, cmdId), flagPayload(reverse != 0));
}

int AiCommands::aiSetGimbalBootPosR(const PresetPosInfo& info) {
    if (t_.protoVer() == 0) return protocolSet(t_, aiRow(__func__, 3), encodePresetMemoryOrder(info));
    return protocolSet(t_, aiRow(__func__, 3), encodePresetForLink(info, t_.devMode(), t_.productType()));
}

int AiCommands::aiGetGimbalBootPosR(PresetPosInfo* info, Callback callback, void* context, GetMethod method) {
    // Protocol version 0 is checked first, then product type 2, then link mode; for example
    // version 1, product 2 on USB parses the float form, and version 1, product 1 on the network
    // link keeps the network parser.
    auto parse = parsePresetNetwork;
    if (t_.protoVer() == 0)
        parse = parsePresetMemoryOrder;
    else if (t_.productType() == 2)
        parse = parsePresetFloat;
    else if (t_.devMode() == kModeUsb || t_.devMode() == kModeMtp)
        parse = parsePresetCompact;
    CallbackGetRow<PresetPosInfo> row{aiRow(__func__, 4), {}, parse, nullptr, [](const PresetPosInfo& p) {
                                          KLOGD("Boot Position Info: %f %f %f %f", p.pos1, p.pos2, p.pos3,
                                                p.pos4);
                                      }};
    return callbackGet(t_, row, info, std::move(callback), context, method);
}

int AiCommands::aiRstGimbalBootPosR() {
    return protocolSet(t_, aiRow(__func__, 5));
}

int AiCommands::aiTrgGimbalBootPosR(bool trigger) {
    // Only protocol version 3 with trigger set adds the byte 1; a false trigger or any other
    // version sends the bare command.
    if (t_.protoVer() == 3 && trigger) return protocolSet(t_, aiRow(__func__, 6), {1});
    return protocolSet(t_, aiRow(__func__, 6));
}

} // namespace korvel
