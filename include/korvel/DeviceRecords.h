#pragma once
// Public records delivered with camera notifications and filled by the command API.
#include <cstdint>
#include <string>

// The access-point block of the camera (its access-point status notification and sysMgGetApStatus). The field
// names only label positions; their meaning is the camera's.
struct WifiInfo {
    int apState = 0;
    std::string apText1;
    int apWord1 = 0;
    int apWord2 = 0;
    int apShort = 0;
    std::string apText2;
    std::string apText3;
};

// The camera's AI status. The field names only label positions; their meaning is the camera's.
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
    int32_t aiModeType = 0;
    int32_t value4 = 0;
    int32_t value5 = 0;
    int32_t value6 = 0;
};

// Delivered with event code 2006 when the camera has written a new file.
struct DevNewFileInfo {
    std::string fileName;
    uint32_t value = 0;
    bool flag1 = false;
    bool flag2 = false;
};
