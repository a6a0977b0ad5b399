#pragma once
// Parse functions of the AI and gimbal answers (payload of `length` bytes, bytes past it read as zero). Each
// writes a whole record; what the layout does not carry is zero.
#include <cstdint>

#include "korvel/AiTypes.h"

namespace korvel {

// AI status by protocol version and product type.
void parseAiStatusV0(const uint8_t* payload, uint8_t length, AiStatus& out);
void parseAiStatusType2(const uint8_t* payload, uint8_t length, AiStatus& out);
void parseAiStatusOther(const uint8_t* payload, uint8_t length, AiStatus& out);
using AiStatusParse = void (*)(const uint8_t*, uint8_t, AiStatus&);
AiStatusParse aiStatusParseFor(int protoVer, int productType);

// Gimbal state: nine i16 tenths on the USB link; elsewhere values 1 to 8 are the answer's 32-bit words 1 to 8
// (the layout of the camera's AI report too) and value 0 stays 0.
void parseGimbalStateTenths(const uint8_t* payload, uint8_t length, AiGimbalStateInfo& out);
void parseGimbalStateWords(const uint8_t* payload, uint8_t length, AiGimbalStateInfo& out);

// f32 at 0, 4, 8, 12, i32 at 16, u8 at 20.
void parseHandTrackState(const uint8_t* payload, uint8_t length, AiHandTrackStateInfo& out);

// The gimbal attitude in the caller's array of three floats.
struct GimbalAttitude {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};
static_assert(sizeof(GimbalAttitude) == 3 * sizeof(float));
// Hundredths as i16 at 0, 2, 4 (protocol version 0) or at 6, 8, 10.
void parseAttitudeV0(const uint8_t* payload, uint8_t length, GimbalAttitude& out);
void parseAttitude(const uint8_t* payload, uint8_t length, GimbalAttitude& out);

// Preset lists: one id per byte, or one per i32. At most 16 ids fit the record; the count says how many it
// holds.
void parseByteList(const uint8_t* payload, uint8_t length, DevDataArray& out);
void parseI32List(const uint8_t* payload, uint8_t length, DevDataArray& out);
// Preset names: the answer bytes, or their Base64 text (gimbal presets on the network link), cut to 63 bytes
// and zero-terminated; count is the name's length. Text that is not Base64 gives an empty name.
void parseNameRaw(const uint8_t* payload, uint8_t length, DevDataArray& out);
void parseNameBase64(const uint8_t* payload, uint8_t length, DevDataArray& out);

} // namespace korvel
