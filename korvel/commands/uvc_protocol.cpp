/*
 * Wraps the standard video-class controls of an opened USB camera. attach binds a device pointer
 * and clears four availability flags, and acquireInterfaces sets each flag once the device reports
 * that unit or node. Get, set and range calls go through a table of control descriptors to the
 * device's processing-unit or camera-terminal calls, and each returns -1 while its flag is clear.
 * A range is read from the device once and then kept in ranges_, which attach does not clear.
 * Exposure detours through virtual functions so that a subclass can replace its handling.
 */
#include "korvel/commands/uvc_protocol.h"

#include <algorithm>

#include "korvel/base/clock.h"
#include "korvel/log/log.h"
#include "korvel/platform/platform.h"

namespace korvel {
namespace {

enum class Unit { ProcAmp, CameraControl };

// One row for each UvcControl: the unit that serves it, its device property number, and the
// range-table slot that caches its range.
struct ControlDesc {
    const char* name; // also the prefix of the control's log lines
    Unit unit;
    int property;
    RangeKind range;
    bool readWrite; // false: the control offers its range only
};

// Indexed by UvcControl.
constexpr ControlDesc kControls[] = {
    {"VideoProcAmp_Brightness", Unit::ProcAmp, platform::kProcAmpBrightness, RangeKind::Brightness, true},
    {"VideoProcAmp_Contrast", Unit::ProcAmp, platform::kProcAmpContrast, RangeKind::Contrast, true},
    {"VideoProcAmp_Hue", Unit::ProcAmp, platform::kProcAmpHue, RangeKind::Hue, true},
    {"VideoProcAmp_Saturation", Unit::ProcAmp, platform::kProcAmpSaturation, RangeKind::Saturation, true},
    {"VideoProcAmp_Sharpness", Unit::ProcAmp, platform::kProcAmpSharpness, RangeKind::Sharpness, true},
    {"VideoProcAmp_WhiteBalance", Unit::ProcAmp, platform::kProcAmpWhiteBalance,
     RangeKind::WhiteBalanceTemperature, true},
    {"VideoProcAmp_BacklightCompensation", Unit::ProcAmp, platform::kProcAmpBacklightCompensation,
     RangeKind::BacklightCompensation, true},
    {"VideoProcAmp_Gain", Unit::ProcAmp, platform::kProcAmpGain, RangeKind::Gain, true},
    {"CameraControl_Pan", Unit::CameraControl, platform::kCamCtrlPan, RangeKind::PanAbsolute, false},
    {"CameraControl_Tilt", Unit::CameraControl, platform::kCamCtrlTilt, RangeKind::TiltAbsolute, false},
    {"CameraControl_Zoom", Unit::CameraControl, platform::kCamCtrlZoom, RangeKind::ZoomAbsolute, true},
    {"CameraControl_Exposure", Unit::CameraControl, platform::kCamCtrlExposure, RangeKind::ExposureAbsolute,
     true},
    {"CameraControl_Focus", Unit::CameraControl, platform::kCamCtrlFocus, RangeKind::FocusAbsolute, true},
};

// Indexes kControls by the enum value, so the rows must stay in UvcControl order, from Brightness
// at row 0 to Focus at row 12.
const ControlDesc& describe(UvcControl control) {
    return kControls[static_cast<size_t>(control)];
}

UvcParamRange toParamRange(const platform::ControlRange& r) {
    // The final true marks the entry valid, and cachedRange tests exactly that before it asks the
    // device again.
    return UvcParamRange{r.min, r.max, r.step, r.def, r.flags, true};
}

} // namespace

void UvcProtocol::attach(platform::UvcDevice* device, std::string deviceName) {
    // Releasing first means any re-attach, even to the same device, needs acquireInterfaces again
    // before the controls work.
    releaseInterfaces();
    device_ = device;
    if (deviceName_ != deviceName) deviceName_ = std::move(deviceName);
}

void UvcProtocol::releaseInterfaces() {
    // Only the flags are cleared; ranges_ keeps earlier reads, so range calls can still answer
    // from the table after this.
    amVideoProcAmp_ = amCameraControl_ = videoProcNode_ = cameraTerminalNode_ = false;
}

void UvcProtocol::acquireInterfaces() {
    // The two processing-unit acquisitions run before the two camera-terminal ones; each failure
    // only logs a warning, so the later ones still run.
    if (!acquireVideoProcNode()) KLOGW("uvc_IVideoProcAmp_Get failed");
    if (!acquireAmVideoProcAmp()) KLOGW("uvc_IAMVideoProcAmp_Get failed");
    if (!acquireCameraTerminalNode()) KLOGW("uvc_ICameraControl_Get failed");
    if (!acquireAmCameraControl()) KLOGW("uvc_IAMCameraControl_Get failed");
}

bool UvcProtocol::acquireAmCameraControl() {
    // A repeated acquire returns true without asking the device, so acquiring twice never fails
    // here.
    if (amCameraControl_) {
        KLOGW("am_cam_ctrl is already got");
        return true;
    }
    // Tests the atomic pointer for null; a detached wrapper cannot acquire anything.
    if (!device_) {
        KLOGE("capture filter not inited");
        return false;
    }
    if (!device_.load()->hasCameraControl()) {
        KLOGE("query IID_IAMCameraControl failed");
        return false;
    }
    amCameraControl_ = true;
    return true;
}

bool UvcProtocol::acquireAmVideoProcAmp() {
    if (amVideoProcAmp_) {
        KLOGW("am_video_proc_amp is already got");
        return true;
    }
    if (!device_) {
        KLOGE("capture filter not inited");
        return false;
    }
    if (!device_.load()->hasVideoProcAmp()) {
        KLOGE("query IID_IAMVideoProcAmp failed");
        return false;
    }
    amVideoProcAmp_ = true;
    return true;
}

// The nodes are found by walking the device's topology; without an open device there is none to walk.
bool UvcProtocol::acquireCameraTerminalNode() {
    // Unlike the other three acquires, success here sleeps 100 ms after setting the flag, so the
    // caller blocks for that time.
    if (cameraTerminalNode_) {
        KLOGW("camera_ctrl is already got");
        return true;
    }
    if (!device_) {
        KLOGE("could not get IKsTopologyInfo associated with video input device %s", deviceName_.c_str());
        return false;
    }
    if (!device_.load()->hasCameraTerminalNode()) {
        KLOGE("could not get IID_ICameraControl instance associated with video input device %s",
              deviceName_.c_str());
        return false;
    }
    cameraTerminalNode_ = true;
    // The node needs a moment before its first request is answered.
    Clock::sleepMs(100);
    return true;
}

bool UvcProtocol::acquireVideoProcNode() {
    if (videoProcNode_) {
        KLOGW("video_proc_amp is already got");
        return true;
    }
    if (!device_) {
        KLOGE("could not get IKsTopologyInfo associated with video input device %s", deviceName_.c_str());
        return false;
    }
    if (!device_.load()->hasVideoProcNode()) {
        KLOGE("could not get IID_IVideoProcAmp instance associated with video input device %s",
              deviceName_.c_str());
        return false;
    }
    videoProcNode_ = true;
    return true;
}

// ---- Processing-unit and camera-terminal controls
// ----------------------------------------------------------

int UvcProtocol::get(UvcControl control, int32_t& value, bool& autoMode) {
    // The base exposure functions forward straight to the direct paths, so without an override
    // exposure acts like any other row.
    if (control == UvcControl::Exposure) return exposureGet(value, autoMode);
    return getDirect(control, value, autoMode);
}

int UvcProtocol::set(UvcControl control, int32_t value, bool autoMode) {
    if (control == UvcControl::Exposure) return exposureSet(value, autoMode);
    return setDirect(control, value, autoMode);
}

int UvcProtocol::range(UvcControl control, UvcParamRange& out) {
    if (control == UvcControl::Exposure) return exposureRange(out);
    return rangeDirect(control, out);
}

int UvcProtocol::exposureGet(int32_t& value, bool& autoMode) {
    return getDirect(UvcControl::Exposure, value, autoMode);
}
int UvcProtocol::exposureSet(int32_t value, bool autoMode) {
    return setDirect(UvcControl::Exposure, value, autoMode);
}
int UvcProtocol::exposureRange(UvcParamRange& out) {
    return rangeDirect(UvcControl::Exposure, out);
}

namespace {
// Logs the missing interface of a unit; true when it is held.
bool unitAvailable(Unit unit, bool amVideoProcAmp, bool amCameraControl) {
    if (unit == Unit::ProcAmp && !amVideoProcAmp) {
        KLOGI("am_video_proc_amp is nullptr");
        return false;
    }
    if (unit == Unit::CameraControl && !amCameraControl) {
        KLOGI("am_cam_ctrl is nullptr");
        return false;
    }
    return true;
}
} // namespace

int UvcProtocol::getDirect(UvcControl control, int32_t& value, bool& autoMode) {
    // The outputs are zeroed first, so every failure leaves value 0 and manual mode.
    value = 0;
    autoMode = false;
    const ControlDesc& d = describe(control);
    // The Pan and Tilt rows have readWrite false, so get and set refuse them without a device
    // call; they serve only ranges and putPanTilt.
    if (!d.readWrite || !unitAvailable(d.unit, amVideoProcAmp_, amCameraControl_)) return -1;
    int32_t read = 0;
    int32_t flags = 0;
    // device_ is not null-checked here; the unit flag is relied on instead, since an acquire sets
    // it only while a device is attached.
    const int rc = d.unit == Unit::ProcAmp ? device_.load()->procAmpGet(d.property, read, flags)
                                           : device_.load()->cameraControlGet(d.property, read, flags);
    if (rc != platform::kOk) {
        KLOGI("%s failed, %d", d.name, rc);
        return -1;
    }
    KLOGD("%s: %d %d", d.name, flags, read);
    value = read;
    // Any flags value other than exactly kControlFlagAuto, including a combination of flags, reads
    // as manual.
    autoMode = flags == platform::kControlFlagAuto;
    return 0;
}

int UvcProtocol::setDirect(UvcControl control, int32_t value, bool autoMode) {
    const ControlDesc& d = describe(control);
    if (!d.readWrite || !unitAvailable(d.unit, amVideoProcAmp_, amCameraControl_)) return -1;
    // The value goes to the device as given, without clamping to the cached range.
    const int32_t flags = autoMode ? platform::kControlFlagAuto : platform::kControlFlagManual;
    const int rc = d.unit == Unit::ProcAmp ? device_.load()->procAmpSet(d.property, value, flags)
                                           : device_.load()->cameraControlSet(d.property, value, flags);
    if (rc != platform::kOk) {
        KLOGI("%s failed, %d", d.name, rc);
        return -1;
    }
    KLOGD("%s: %d %d", d.name, autoMode ? 1 : 0, value);
    return 0;
}

template <class Read>
int UvcProtocol::cachedRange(RangeKind kind, const char* name, const char* missingInterface,
                             UvcParamRange& out, Read read) {
    // `entry` is a reference into ranges_, so a successful read fills the table for later calls
    // and for anyone reading ranges().
    UvcParamRange& entry = ranges_[kind];
    // A valid entry answers before the interface check, so cached ranges still answer after
    // releaseInterfaces or attach.
    if (entry.valid) {
        out = entry;
        return 0;
    }
    // Clearing `out` leaves valid false on every failure below.
    out = {};
    // A non-null message means the unit or node is missing; it is logged and the device is not
    // called.
    if (missingInterface) {
        KLOGI("%s", missingInterface);
        return -1;
    }
    platform::ControlRange r;
    const int rc = read(r);
    if (rc != platform::kOk) {
        KLOGI("%s failed, %d", name, rc);
        return -1;
    }
    // Only a successful read is stored, so a failed read leaves the entry invalid and the next
    // call tries the device again.
    entry = toParamRange(r);
    out = entry;
    KLOGD("%s: %d %d %d %d %d", name, r.min, r.max, r.step, r.def, r.flags);
    return 0;
}

int UvcProtocol::rangeDirect(UvcControl control, UvcParamRange& out) {
    const ControlDesc& d = describe(control);
    const bool procAmp = d.unit == Unit::ProcAmp;
    // Each unit has its own missing message; null means the interface is held, and cachedRange
    // then calls the device.
    const char* missing = procAmp ? (amVideoProcAmp_ ? nullptr : "am_video_proc_amp is nullptr")
                                  : (amCameraControl_ ? nullptr : "am_cam_ctrl is nullptr");
    // The lambda captures `d` and `procAmp` by reference, which is sound because cachedRange calls
    // it before returning.
    return cachedRange(d.range, d.name, missing, out, [&](platform::ControlRange& r) {
        return procAmp ? device_.load()->procAmpRange(d.property, r)
                       : device_.load()->cameraControlRange(d.property, r);
    });
}

// ---- Node controls
// -----------------------------------------------------------------------------------------

int UvcProtocol::getPowerLineFrequency(int32_t& value) {
    value = 0;
    // Power-line frequency depends on the processing-unit node flag, not on amVideoProcAmp_.
    if (!videoProcNode_) {
        KLOGI("video_proc_amp is nullptr");
        return -1;
    }
    int32_t read = 0;
    const int rc = device_.load()->powerLineFrequencyGet(read);
    if (rc != platform::kOk) {
        KLOGI("%s failed, %d", "get_PowerlineFrequency", rc);
        return -1;
    }
    KLOGD("get_PowerlineFrequency: %d", read);
    value = read;
    return 0;
}

int UvcProtocol::putPowerLineFrequency(int32_t value) {
    if (!videoProcNode_) {
        KLOGI("video_proc_amp is nullptr");
        return -1;
    }
    const int rc = device_.load()->powerLineFrequencySet(value);
    if (rc != platform::kOk) {
        KLOGI("%s failed, %d", "put_PowerlineFrequency", rc);
        return -1;
    }
    KLOGD("put_PowerlineFrequency: %d", value);
    return 0;
}

int UvcProtocol::getRangePowerLineFrequency(UvcParamRange& out) {
    // Fills the PowerLineFrequency slot, the same one the image-parameter range request on other
    // links writes.
    return cachedRange(RangeKind::PowerLineFrequency, "getRange_PowerlineFrequency",
                       videoProcNode_ ? nullptr : "video_proc_amp is nullptr", out,
                       [&](platform::ControlRange& r) { return device_.load()->powerLineFrequencyRange(r); });
}

int UvcProtocol::getRangePanRelative(UvcParamRange& out) {
    // The relative ranges have their own slots, kept apart from PanAbsolute and TiltAbsolute,
    // which putPanTilt uses.
    return cachedRange(RangeKind::PanRelative, "getRange_PanRelative",
                       cameraTerminalNode_ ? nullptr : "camera_ctrl is nullptr", out,
                       [&](platform::ControlRange& r) { return device_.load()->panRelativeRange(r); });
}

int UvcProtocol::getRangeTiltRelative(UvcParamRange& out) {
    return cachedRange(RangeKind::TiltRelative, "getRange_TiltRelative",
                       cameraTerminalNode_ ? nullptr : "camera_ctrl is nullptr", out,
                       [&](platform::ControlRange& r) { return device_.load()->tiltRelativeRange(r); });
}

int UvcProtocol::putPanTilt(int32_t pan, int32_t tilt) {
    if (!cameraTerminalNode_) {
        KLOGI("camera_ctrl is nullptr");
        return -1;
    }
    // The move is absolute: the relative (speed) ranges would cut it to a few units around the centre.
    UvcParamRange panRange;
    UvcParamRange tiltRange;
    // Both ranges may come from the table; if either is unavailable, nothing is sent.
    if (range(UvcControl::Pan, panRange) != 0 || range(UvcControl::Tilt, tiltRange) != 0) return -1;
    // std::max keeps the lower bound no greater than the upper, as std::clamp requires: with min
    // 10 and max 5 the result is always 10, and with range −36000..36000 a pan of 50000 becomes
    // 36000.
    pan = std::clamp(pan, panRange.min, std::max(panRange.min, panRange.max));
    tilt = std::clamp(tilt, tiltRange.min, std::max(tiltRange.min, tiltRange.max));
    // The move is always sent in manual mode.
    const int rc = device_.load()->putPanTilt(pan, tilt, platform::kControlFlagManual);
    if (rc != platform::kOk) {
        KLOGI("%s failed, %d", "put_PanTilt", rc);
        return -1;
    }
    KLOGD("put_PanTilt: %d %d", pan, tilt);
    return 0;
}

} // namespace korvel
