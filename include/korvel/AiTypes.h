#pragma once
// Public records and enumerations of the AI tracking, gimbal and preset operations of Device. The field names
// of the status records only label positions; their meaning is the camera's. Enumerations whose values the
// library passes through unchanged name only the values the library itself interprets.
#include <cstdint>

// A stored position: gimbal and zone presets, the boot position and the tracking start positions.
struct PresetPosInfo {
    int32_t id = 0; // 255 after a query: no such preset
    float pos1 = 0.0f;
    float pos2 = 0.0f;
    float pos3 = 0.0f;
    float pos4 = 0.0f;
    float pos5 = 0.0f;
    int32_t nameLen = 0; // bytes of name in use
    char name[64] = {};  // zero-terminated
    float box1 = 0.0f;   // framing
    float box2 = 0.0f;
    float boxSize = 0.0f;
};

struct AiStatus {
    bool flag0 = false;
    bool flag1 = false;
    bool flag2 = false;
    bool flag3 = false;
    bool flag4 = false;
    float zoomRatio = 0.0f;
    uint8_t smallValue = 0;
    int32_t value1 = 0;
    int32_t value2 = 0;
    int32_t aiModeType = 0; // the AI tracking mode type the camera reports
    int32_t value4 = 0;
    int32_t value5 = 0;
    int32_t value6 = 0;
};

struct AiGimbalStateInfo {
    float values[9] = {}; // 3, 4 and 5 are the attitude x, y, z
};

struct AiHandTrackStateInfo {
    float value1 = 0.0f;
    float value2 = 0.0f;
    float value3 = 0.0f;
    float value4 = 0.0f;
    int32_t value5 = 0;
    uint8_t value6 = 0;
};

// A count and a 64-byte area: preset ids (`values`) or a zero-terminated preset name (`text`).
struct DevDataArray {
    int32_t count = 0;
    union {
        int32_t values[16] = {};
        char text[64];
    };
};

enum AiVerticalTrackType : int32_t {};
enum AiHandTrackType : int32_t {};
enum AiTrackSpeedType : int32_t {};
// Tracking modes that aiSetAiTrackModeEnabledR knows: 1 to 5, 10 to 12 and the automatic group mode.
enum AiTrackModeType : int32_t {
    AiTrackModeAutoGroup = 30,
};
