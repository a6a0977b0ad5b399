/*
 * Translates the seam's camera-control properties into V4L2 control ids and carries out get, set
 * and range requests through the ControlIo interface. procAmpMapping and cameraControlMapping pick
 * a ControlMapping for each property. StandardControls then checks the value control with
 * presence, reads or writes the companion automatic-mode control, and converts exposure between
 * log2 seconds and 100 µs steps. Errno values from the device pass through resultFromErrno, so a
 * vanished camera becomes kErrNotConnected. EINVAL from a query becomes kErrNoInterface, and other
 * failures become kErrFailed.
 */
#include "korvel/platform/linux/v4l2_controls.h"

#include <algorithm>
#include <cerrno>
#include <linux/videodev2.h>

#include "korvel/platform/linux/v4l2_units.h"

namespace korvel::platform::linux_backend {

namespace {

// A control with no automatic mode and no unit conversion; autoId stays 0, as the mapping's field
// comment requires.
constexpr ControlMapping plain(uint32_t id) {
    return {id, 0, AutoKind::None, false};
}
// A control whose automatic mode is a separate on/off control, which writeAuto writes as 1 or 0.
constexpr ControlMapping withSwitch(uint32_t id, uint32_t autoId) {
    return {id, autoId, AutoKind::Boolean, false};
}

// Automatic exposure: full auto where the camera has it, else aperture priority (the exposure time is
// automatic either way). Manual: manual, else shutter priority (the exposure time is the caller's).
constexpr int32_t kExposureAutoModes[] = {V4L2_EXPOSURE_AUTO, V4L2_EXPOSURE_APERTURE_PRIORITY};
constexpr int32_t kExposureManualModes[] = {V4L2_EXPOSURE_MANUAL, V4L2_EXPOSURE_SHUTTER_PRIORITY};

} // namespace

// Unknown property numbers give nullopt, which every StandardControls entry point turns into
// kErrNoInterface.
std::optional<ControlMapping> procAmpMapping(int property) {
    switch (property) {
    case kProcAmpBrightness:
        return plain(V4L2_CID_BRIGHTNESS);
    case kProcAmpContrast:
        return plain(V4L2_CID_CONTRAST);
    case kProcAmpHue:
        return withSwitch(V4L2_CID_HUE, V4L2_CID_HUE_AUTO);
    case kProcAmpSaturation:
        return plain(V4L2_CID_SATURATION);
    case kProcAmpSharpness:
        return plain(V4L2_CID_SHARPNESS);
    case kProcAmpWhiteBalance:
        return withSwitch(V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CID_AUTO_WHITE_BALANCE);
    case kProcAmpBacklightCompensation:
        return plain(V4L2_CID_BACKLIGHT_COMPENSATION);
    case kProcAmpGain:
        return plain(V4L2_CID_GAIN);
    default:
        return std::nullopt;
    }
}

// Exposure is the only mapping with log2SecondsUnit set and the only one switched through the
// exposure menu; unknown properties give nullopt.
std::optional<ControlMapping> cameraControlMapping(int property) {
    switch (property) {
    // Pan and tilt are arc-seconds in V4L2; values pass through unchanged, the callers scale by the range.
    case kCamCtrlPan:
        return plain(V4L2_CID_PAN_ABSOLUTE);
    case kCamCtrlTilt:
        return plain(V4L2_CID_TILT_ABSOLUTE);
    case kCamCtrlZoom:
        return plain(V4L2_CID_ZOOM_ABSOLUTE);
    case kCamCtrlExposure:
        return ControlMapping{V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CID_EXPOSURE_AUTO, AutoKind::ExposureMenu,
                              true};
    case kCamCtrlFocus:
        return withSwitch(V4L2_CID_FOCUS_ABSOLUTE, V4L2_CID_FOCUS_AUTO);
    default:
        return std::nullopt;
    }
}

// Example: ENODEV or ENXIO gives kErrNotConnected, EIO gives kErrFailed and 0 gives kOk. EINVAL
// gets no special case here; presence handles it before calling this.
int resultFromErrno(int error) {
    if (error == 0) return kOk;
    return error == ENODEV || error == ENXIO ? kErrNotConnected : kErrFailed;
}

// The query fills info for later range and clamping use. EINVAL means the control is absent, so it
// becomes kErrNoInterface rather than kErrFailed; FdControlIo also reports disabled controls this
// way.
int StandardControls::presence(uint32_t id, ControlInfo& info) {
    const int error = io_.query(id, info);
    if (error == EINVAL) return kErrNoInterface;
    return resultFromErrno(error);
}

// Any result other than kOk reads as absent, including a lost device.
bool StandardControls::exists(uint32_t id) {
    ControlInfo info;
    return presence(id, info) == kOk;
}

// Controls without an automatic mode, or whose automatic control the device lacks, report manual
// with kOk rather than an error.
int StandardControls::readAuto(const ControlMapping& mapping, bool& isAuto) {
    isAuto = false;
    if (mapping.autoKind == AutoKind::None || !exists(mapping.autoId)) return kOk;
    int32_t mode = 0;
    if (const int error = io_.get(mapping.autoId, mode)) return resultFromErrno(error);
    // The exposure menu counts as automatic in full-auto and aperture-priority modes, the two
    // where the camera chooses the exposure time; manual and shutter priority count as manual.
    if (mapping.autoKind == AutoKind::ExposureMenu)
        isAuto = mode == V4L2_EXPOSURE_AUTO || mode == V4L2_EXPOSURE_APERTURE_PRIORITY;
    else
        isAuto = mode != 0;
    return kOk;
}

int StandardControls::writeAuto(const ControlMapping& mapping, bool on) {
    // A Boolean switch takes a single write; any other kind reaching here is the exposure menu,
    // whose modes are tried in list order.
    if (mapping.autoKind == AutoKind::Boolean) return resultFromErrno(io_.set(mapping.autoId, on ? 1 : 0));
    int error = EINVAL;
    for (int32_t mode : on ? kExposureAutoModes : kExposureManualModes) {
        // The camera refuses modes it lacks with EINVAL; try the next one.
        error = io_.set(mapping.autoId, mode);
        if (error != EINVAL) break;
    }
    // If every mode in the list is refused, the last EINVAL arrives here and becomes kErrFailed.
    return resultFromErrno(error);
}

// The outputs are zeroed first, so a caller sees 0 for both on every failure path; the value is
// read before the automatic mode, so a failed value read returns without touching the mode
// control.
int StandardControls::get(const std::optional<ControlMapping>& mapping, int32_t& value, int32_t& flags) {
    value = 0;
    flags = 0;
    ControlInfo info;
    if (!mapping) return kErrNoInterface;
    if (const int rc = presence(mapping->valueId, info)) return rc;
    int32_t raw = 0;
    if (const int error = io_.get(mapping->valueId, raw)) return resultFromErrno(error);
    bool isAuto = false;
    if (const int rc = readAuto(*mapping, isAuto)) return rc;
    // Example: an exposure of 312 (31.2 ms) gives log2(0.0312) ≈ -5.0, so the seam sees -5.
    value = mapping->log2SecondsUnit ? exposure100usToLog2Seconds(raw) : raw;
    flags = isAuto ? kControlFlagAuto : kControlFlagManual;
    return kOk;
}

// With kControlFlagAuto set the value argument is not used at all.
int StandardControls::set(const std::optional<ControlMapping>& mapping, int32_t value, int32_t flags) {
    ControlInfo info;
    if (!mapping) return kErrNoInterface;
    if (const int rc = presence(mapping->valueId, info)) return rc;
    const bool hasAuto = mapping->autoKind != AutoKind::None && exists(mapping->autoId);
    if (flags & kControlFlagAuto) {
        // Automatic mode picks the value itself; a camera without that mode cannot honour the request.
        return hasAuto ? writeAuto(*mapping, true) : kErrFailed;
    }
    // Leave automatic mode first: cameras ignore or refuse manual values while it is on.
    if (hasAuto) {
        if (const int rc = writeAuto(*mapping, false)) return rc;
    }
    // Example: -5 gives ldexp(10000, -5) = 312.5, which rounds to 313 steps (31.3 ms).
    const int32_t raw = mapping->log2SecondsUnit ? exposureLog2SecondsTo100us(value) : value;
    return resultFromErrno(io_.set(mapping->valueId, raw));
}

// The range is reset first, so every failure leaves a zeroed range for the caller.
int StandardControls::range(const std::optional<ControlMapping>& mapping, ControlRange& range) {
    range = ControlRange{};
    if (!mapping) return kErrNoInterface;
    ControlInfo info;
    if (const int rc = presence(mapping->valueId, info)) return rc;
    // The driver's step in 100 µs has no meaning on the log2 scale, so the step is 1. Example: a
    // driver range of 1 to 5000 becomes log2(0.0001) ≈ -13 to log2(0.5) = -1.
    if (mapping->log2SecondsUnit) {
        range.min = exposure100usToLog2Seconds(info.min);
        range.max = exposure100usToLog2Seconds(info.max);
        range.step = 1;
        range.def = exposure100usToLog2Seconds(info.def);
    } else {
        range.min = info.min;
        range.max = info.max;
        range.step = info.step;
        range.def = info.def;
    }
    const bool hasAuto = mapping->autoKind != AutoKind::None && exists(mapping->autoId);
    // Manual is offered for every existing control; Auto is added only when the device has the
    // automatic control.
    range.flags = kControlFlagManual | (hasAuto ? kControlFlagAuto : 0);
    return kOk;
}

// Going through plain means the range carries no unit conversion and only the Manual flag.
int StandardControls::plainRange(uint32_t id, ControlRange& range) {
    return this->range(plain(id), range);
}

// Returns the result of the first id that is not kErrNoInterface, whether success or a real error.
// It returns kErrNoInterface when all ids are absent or the list is empty.
int StandardControls::firstPlainRange(std::initializer_list<uint32_t> ids, ControlRange& range) {
    int rc = kErrNoInterface;
    for (uint32_t id : ids) {
        rc = plainRange(id, range);
        if (rc != kErrNoInterface) break;
    }
    return rc;
}

// Power line frequency has no automatic mode, so the flags from get carry nothing and are dropped.
int StandardControls::powerLineFrequencyGet(int32_t& value) {
    int32_t flags = 0;
    return get(plain(V4L2_CID_POWER_LINE_FREQUENCY), value, flags);
}

int StandardControls::powerLineFrequencySet(int32_t value) {
    // kControlFlagManual takes the manual path of set; with no automatic control to leave, that
    // path only writes the value.
    return set(plain(V4L2_CID_POWER_LINE_FREQUENCY), value, kControlFlagManual);
}

int StandardControls::powerLineFrequencyRange(ControlRange& range) {
    return plainRange(V4L2_CID_POWER_LINE_FREQUENCY, range);
}

// The video-class relative pan/tilt control appears as a signed speed (direction and speed in one value);
// drivers that expose it as a relative move name it that way instead.
int StandardControls::panRelativeRange(ControlRange& range) {
    // The speed id is tried first; the relative id is used only when the speed control is absent.
    return firstPlainRange({V4L2_CID_PAN_SPEED, V4L2_CID_PAN_RELATIVE}, range);
}

int StandardControls::tiltRelativeRange(ControlRange& range) {
    return firstPlainRange({V4L2_CID_TILT_SPEED, V4L2_CID_TILT_RELATIVE}, range);
}

namespace {
// The nearest value the control takes: inside its range and on its step.
int32_t valueInRange(const ControlInfo& info, int32_t value) {
    // max is the larger bound, so an inverted driver range cannot break clamp's precondition; the
    // arithmetic runs in 64 bits so that v - min + step/2 cannot overflow.
    const int64_t max = std::max(info.min, info.max);
    int64_t v = std::clamp<int64_t>(value, info.min, max);
    if (info.step > 1) {
        // Example: with min -36000 and step 3600, a value of 1000 gives (37000 + 1800) / 3600 =
        // 10, times 3600 is 36000, plus min is 0.
        v = info.min + (v - info.min + info.step / 2) / info.step * info.step;
        // Rounding up can pass max when max is not on a step; one step back lands on the highest
        // step inside. Example: min 0, max 10, step 4, value 10 gives 12, then 8.
        if (v > max) v -= info.step;
    }
    return static_cast<int32_t>(v);
}
} // namespace

// Both controls must exist before anything is written. Each value is clamped and snapped to its
// own range, then both go in one request so pan and tilt change together.
int StandardControls::putPanTilt(int32_t pan, int32_t tilt) {
    ControlInfo panInfo, tiltInfo;
    if (const int rc = presence(V4L2_CID_PAN_ABSOLUTE, panInfo)) return rc;
    if (const int rc = presence(V4L2_CID_TILT_ABSOLUTE, tiltInfo)) return rc;
    return resultFromErrno(io_.setTogether({{V4L2_CID_PAN_ABSOLUTE, valueInRange(panInfo, pan)},
                                            {V4L2_CID_TILT_ABSOLUTE, valueInRange(tiltInfo, tilt)}}));
}

} // namespace korvel::platform::linux_backend
