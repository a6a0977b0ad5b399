#pragma once
// The accepted cameras among the host's video input devices and portable devices, listed afresh each pass.
#include <string>
#include <vector>

#include "korvel/platform/platform.h"

namespace korvel {

// What a finder knows of a USB camera before it is opened.
struct UsbCandidate {
    std::wstring friendlyName;
    std::wstring devicePath; // the video device path, or the portable device's identifier
};

std::vector<UsbCandidate> videoCandidates(platform::Platform& host);
std::vector<UsbCandidate> portableCandidates(platform::Platform& host);

} // namespace korvel
