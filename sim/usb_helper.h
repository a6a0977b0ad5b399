#pragma once
// A program on the camera that takes over its USB video function (the device-side transfer helper): while
// one is attached, the camera's extension-unit transfers and its video stream are the helper's.
#include <cstdint>

#include "korvel/platform/platform.h"

namespace camsim {

class UsbHelper {
public:
    virtual ~UsbHelper() = default;
    // kOk, kErrFailed when the helper stalls the request, or kErrNotConnected when it plays a device that
    // dropped off the bus.
    virtual int xuGet(uint8_t selector, korvel::platform::XuBlock& block) = 0;
    virtual int xuSet(uint8_t selector, const korvel::platform::XuBlock& block) = 0;
    // The host starts and stops capturing: the helper sends its frames with Camera::queueVideoFrame.
    virtual void streamOn() = 0;
    virtual void streamOff() = 0;
    // Selectors the helper leaves to the camera's own program (none by default).
    virtual bool leavesToCamera(uint8_t /*selector*/) const { return false; }
};

} // namespace camsim
