#pragma once
// Public records and enumerations of the system-management operations of Device. The WifiInfo field names
// only label positions of the camera's access-point block; their meaning is the camera's.
#include <string>

// The camera's access-point block: filled by sysMgGetApStatus, delivered with event code 2007.
struct WifiInfo {
    int apState = 0;
    std::string apText1;
    int apWord1 = 0;
    int apWord2 = 0;
    int apShort = 0;
    std::string apText2;
    std::string apText3;
};

enum DevBuzzerStatus : int {
    DevBuzzerDisabled = 0,
    DevBuzzerEnabled = 1,
};
