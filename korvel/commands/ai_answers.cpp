/*
 * Decodes camera answer payloads into AI status, gimbal, hand-tracking, attitude and list
 * structures, reading fields at fixed offsets through Answer. Each parser resets its output first,
 * so fields a layout does not carry keep their defaults. aiStatusParseFor picks the AI status
 * layout from the protocol version and product type. The list and name parsers cap what they copy
 * at DevDataArray's array sizes.
 */
#include "korvel/commands/ai_answers.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "korvel/base/base64.h"
#include "korvel/commands/call_paths.h"

namespace korvel {
namespace {

// Both capacities come from the array sizes, so they follow DevDataArray's definition. kNameMax
// leaves one byte for a terminating zero.
constexpr size_t kListCapacity = sizeof(DevDataArray{}.values) / sizeof(int32_t);
constexpr size_t kNameMax = sizeof(DevDataArray{}.text) - 1;

float scaled(int32_t value, double factor) {
    // The product is computed in double before narrowing; for example, raw 1234 with factor 0.1
    // gives 123.4f.
    return static_cast<float>(value * factor);
}

// The answer bytes up to the first zero.
std::string textOf(const Answer& a) {
    std::string text;
    // Copying stops at the first zero byte or the payload end, so the text need not be terminated.
    for (size_t at = 0; at < a.length() && a.u8(at) != 0; ++at)
        text.push_back(static_cast<char>(a.u8(at)));
    return text;
}

void storeName(const void* bytes, size_t length, DevDataArray& out) {
    // Zero-filling first, with kept at most kNameMax, leaves the text terminated after the copied
    // bytes.
    out = DevDataArray{};
    const size_t kept = std::min(length, kNameMax);
    if (kept > 0) std::memcpy(out.text, bytes, kept);
    out.count = static_cast<int32_t>(kept);
}

} // namespace

void parseAiStatusV0(const uint8_t* payload, uint8_t length, AiStatus& out) {
    const Answer a(payload, length);
    out = AiStatus{};
    // Version 0 places the flags at offsets 30–31 and reads zoom as a raw float at 33. The other
    // layouts use a scaled integer at 7.
    out.flag0 = a.u8(30) != 0;
    out.flag1 = a.u8(31) != 0;
    out.zoomRatio = a.f32(33);
    out.smallValue = a.u8(38);
    out.value1 = a.u8(32);
    out.value2 = a.u8(37);
}

void parseAiStatusType2(const uint8_t* payload, uint8_t length, AiStatus& out) {
    const Answer a(payload, length);
    out = AiStatus{};
    out.flag0 = a.u8(3) != 0;
    out.flag1 = a.u8(4) != 0;
    out.flag2 = a.u8(5) != 0;
    out.flag4 = a.u8(6) != 0;
    // Zoom is in tenths here, so raw 25 gives 2.5.
    out.zoomRatio = scaled(a.u16(7), 0.1);
    out.smallValue = a.u8(11);
    out.value1 = a.u8(9);
    out.value4 = a.u8(2);
    out.value5 = a.u8(10);
}

void parseAiStatusOther(const uint8_t* payload, uint8_t length, AiStatus& out) {
    const Answer a(payload, length);
    out = AiStatus{};
    out.flag0 = a.u8(3) != 0;
    out.flag1 = a.u8(4) != 0;
    out.flag2 = a.u8(5) != 0;
    out.flag3 = a.u8(9) != 0;
    out.flag4 = a.u8(6) != 0;
    // Zoom is in hundredths here, so raw 250 gives 2.5.
    out.zoomRatio = scaled(a.u16(7), 0.01);
    out.smallValue = a.u8(11);
    out.aiModeType = a.u8(0);
    // This layout sets value4 to a fixed 2 instead of reading it from the payload.
    out.value4 = 2;
    out.value6 = a.u8(10);
}

AiStatusParse aiStatusParseFor(int protoVer, int productType) {
    // Protocol version 0 uses one layout for every product. Other versions split by product type 2
    // versus the rest.
    if (protoVer == 0) return parseAiStatusV0;
    return productType == 2 ? parseAiStatusType2 : parseAiStatusOther;
}

void parseGimbalStateTenths(const uint8_t* payload, uint8_t length, AiGimbalStateInfo& out) {
    const Answer a(payload, length);
    out = AiGimbalStateInfo{};
    // Nine signed 16-bit values sit at offsets 0, 2, …, 16, in tenths; raw -450 gives -45.0.
    for (size_t i = 0; i < 9; ++i)
        out.values[i] = scaled(a.i16(2 * i), 0.1);
}

void parseGimbalStateWords(const uint8_t* payload, uint8_t length, AiGimbalStateInfo& out) {
    const Answer a(payload, length);
    out = AiGimbalStateInfo{};
    // The loop starts at i = 1, so values[0] stays 0 and the floats come from offsets 4 through
    // 32.
    for (size_t i = 1; i < 9; ++i)
        out.values[i] = a.f32(4 * i);
}

void parseHandTrackState(const uint8_t* payload, uint8_t length, AiHandTrackStateInfo& out) {
    const Answer a(payload, length);
    out = AiHandTrackStateInfo{};
    out.value1 = a.f32(0);
    out.value2 = a.f32(4);
    out.value3 = a.f32(8);
    out.value4 = a.f32(12);
    out.value5 = a.i32(16);
    out.value6 = a.u8(20);
}

namespace {
void attitudeAt(const Answer& a, size_t at, GimbalAttitude& out) {
    // Three consecutive signed 16-bit values in hundredths; raw 9000 gives 90.0.
    out.x = scaled(a.i16(at), 0.01);
    out.y = scaled(a.i16(at + 2), 0.01);
    out.z = scaled(a.i16(at + 4), 0.01);
}
} // namespace

void parseAttitudeV0(const uint8_t* payload, uint8_t length, GimbalAttitude& out) {
    attitudeAt(Answer(payload, length), 0, out);
}

void parseAttitude(const uint8_t* payload, uint8_t length, GimbalAttitude& out) {
    // The non-V0 layout keeps the attitude six bytes in, while V0 keeps it at the start.
    attitudeAt(Answer(payload, length), 6, out);
}

void parseByteList(const uint8_t* payload, uint8_t length, DevDataArray& out) {
    const Answer a(payload, length);
    out = DevDataArray{};
    // One value per payload byte, capped at capacity; count records how many were filled.
    const size_t count = std::min<size_t>(length, kListCapacity);
    for (size_t i = 0; i < count; ++i)
        out.values[i] = a.u8(i);
    out.count = static_cast<int32_t>(count);
}

void parseI32List(const uint8_t* payload, uint8_t length, DevDataArray& out) {
    const Answer a(payload, length);
    out = DevDataArray{};
    // length / 4 drops a trailing partial word, so a 10-byte payload gives 2 values.
    const size_t count = std::min<size_t>(length / 4, kListCapacity);
    for (size_t i = 0; i < count; ++i)
        out.values[i] = a.i32(4 * i);
    out.count = static_cast<int32_t>(count);
}

void parseNameRaw(const uint8_t* payload, uint8_t length, DevDataArray& out) {
    // storeName caps again at kNameMax, so a 255-byte payload keeps kNameMax bytes.
    storeName(payload, std::min<size_t>(length, kNameMax), out);
}

void parseNameBase64(const uint8_t* payload, uint8_t length, DevDataArray& out) {
    // The base64 text ends at the first zero byte. A failed decode stores an empty name with count
    // 0.
    const auto name = base64Decode(textOf(Answer(payload, length)));
    storeName(name ? name->data() : nullptr, name ? name->size() : 0, out);
}

} // namespace korvel
