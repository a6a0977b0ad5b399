#pragma once
// Public records delivered with camera notifications and filled by the command API.
#include <cstdint>
#include <string>

#include "korvel/AiTypes.h"
#include "korvel/SystemTypes.h"

// Delivered with event code 2006 when the camera has written a new file.
struct DevNewFileInfo {
    std::string fileName;
    uint32_t value = 0;
    bool flag1 = false;
    bool flag2 = false;
};
