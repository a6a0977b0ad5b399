/*
 * Issues the gimbal group's operations through the CommandTarget: an attitude read, a reset whose
 * command depends on the protocol version, and speed and position moves sent as little-endian
 * int16 hundredths. A network-link attitude read that is not asynchronous answers from the cached
 * gimbal state without sending.
 */
#include "korvel/commands/gimbal_commands.h"

#include <cstring>

#include "korvel/commands/ai_answers.h"
#include "korvel/commands/call_paths.h"
#include "korvel/commands/preset_codecs.h"
#include "korvel/log/log.h"

namespace korvel {
namespace {
// Writes the values in the order given, e.g. 1.5 as 150; hundredths() saturates at the int16
// limits.
ByteWriter& putHundredths(ByteWriter& w, std::initializer_list<double> values) {
    for (double v : values)
        w.le16(static_cast<uint16_t>(hundredths(v)));
    return w;
}
} // namespace

int GimbalCommands::gimbalGetAttitudeInfoR(float* attitude, Callback callback, void* context,
                                           GetMethod method) {
    if (t_.devMode() == kModeNet && method != GetMethodAsync) {
        // The network link reports the attitude as values 3 to 5 of the gimbal state.
        if (!attitude) return -1;
        const AiGimbalStateInfo state = t_.commandCache().gimbalState;
        std::memcpy(attitude, &state.values[3], sizeof(GimbalAttitude));
        return 0;
    }
    // Answers under protocol version 0 go through their own parser, parseAttitudeV0.
    CallbackGetRow<GimbalAttitude> row{
        gimbalRow(__func__, 0),
        {},
        t_.protoVer() == 0 ? parseAttitudeV0 : parseAttitude,
        nullptr,
        [](const GimbalAttitude& a) { KLOGD("x = %f; y = %f; z = %f", a.x, a.y, a.z); }};
    // A synchronous read fills (or, when it fails, zeroes) the caller's three floats.
    GimbalAttitude read;
    const int rc = callbackGet(t_, row, attitude ? &read : nullptr, std::move(callback), context, method);
    if (attitude && method != GetMethodAsync) std::memcpy(attitude, &read, sizeof read);
    return rc;
}

int GimbalCommands::gimbalRstPosR() {
    // Version 0 resets with command 5 and a single byte 1; later versions send command 1 with six
    // zero bytes.
    if (t_.protoVer() == 0) return protocolSet(t_, gimbalRow(__func__, 5), {1});
    return protocolSet(t_, gimbalRow(__func__, 1), std::vector<uint8_t>(6, 0));
}

// The camera takes the third value first.
int GimbalCommands::gimbalSpeedCtrlR(double first, double second, double third) {
    ByteWriter w(6);
    // Six bytes on the wire: third, first, second, each as hundredths.
    return protocolSet(t_, gimbalRow(__func__, 2), putHundredths(w, {third, first, second}).take());
}

int GimbalCommands::gimbalSetSpeedPositionR(float first, float second, float third, float fourth, float fifth,
                                            float sixth) {
    ByteWriter w(12);
    // Twelve bytes: fourth to sixth first, then first to third, each as hundredths.
    return protocolSet(t_, gimbalRow(__func__, 3),
                       putHundredths(w, {fourth, fifth, sixth, first, second, third}).take());
}

} // namespace korvel
