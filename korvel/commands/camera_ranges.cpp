// Range getters and the moves built on the standard controls: one range table per device, filled by the
// standard controls on USB and by one image-parameter request on the other links.
#include "korvel/commands/call_paths.h"
#include "korvel/commands/camera_commands.h"
#include "korvel/commands/image_param_ranges.h"
#include "korvel/commands/uvc_protocol.h"
#include "korvel/commands/zoom_and_motion.h"
#include "korvel/log/log.h"

namespace korvel {

int CameraCommands::cameraGetImageParamRange() {
    // The answer (260 bytes) is longer than the result byte can count, so it is read from the whole buffer.
    RangeTable& table = t_.uvc().ranges();
    // The answer fills the whole shared range table at once, so one request serves every kind that
    // rangeOf looks up off USB.
    return protocolGet(t_, cameraRow(__func__, 125),
                       [&](const Answer& a) { storeImageParamRanges(a.data(), kAnswerBufferSize, table); });
}

// A valid table entry is returned with no I/O. On USB, readUsb fills range directly and does not
// store it in the table, so repeat calls read again.
int CameraCommands::rangeOf(RangeKind kind, UvcParamRange& range,
                            const std::function<int(UvcParamRange&)>& readUsb) {
    const UvcParamRange& cached = t_.uvc().ranges()[kind];
    if (cached.valid) {
        range = cached;
        return 0;
    }
    if (usb()) return readUsb(range);
    // cached is a reference into the table, so after the refill it shows the new entry. If the
    // answer left this kind invalid, the call still fails.
    if (cameraGetImageParamRange() != 0 || !cached.valid) return -1;
    range = cached;
    return 0;
}

namespace {
// The USB read of a processing-unit or camera-terminal control's range.
std::function<int(UvcParamRange&)> controlRange(UvcProtocol& uvc, UvcControl control) {
    // The lambda keeps a reference to uvc, so it must not be kept beyond the rangeOf call it is
    // passed to.
    return [&uvc, control](UvcParamRange& r) { return uvc.range(control, r); };
}
} // namespace

int CameraCommands::cameraGetRangeAntiFlickR(UvcParamRange& range) {
    // The anti-flicker range has its own power-line-frequency read instead of the generic control
    // range.
    return rangeOf(RangeKind::PowerLineFrequency, range,
                   [this](UvcParamRange& r) { return t_.uvc().getRangePowerLineFrequency(r); });
}
int CameraCommands::cameraGetRangeFocusAbsolute(UvcParamRange& range) {
    return rangeOf(RangeKind::FocusAbsolute, range, controlRange(t_.uvc(), UvcControl::Focus));
}
int CameraCommands::cameraGetRangeImageBrightnessR(UvcParamRange& range) {
    return rangeOf(RangeKind::Brightness, range, controlRange(t_.uvc(), UvcControl::Brightness));
}
int CameraCommands::cameraGetRangeImageContrastR(UvcParamRange& range) {
    return rangeOf(RangeKind::Contrast, range, controlRange(t_.uvc(), UvcControl::Contrast));
}
int CameraCommands::cameraGetRangeImageHueR(UvcParamRange& range) {
    return rangeOf(RangeKind::Hue, range, controlRange(t_.uvc(), UvcControl::Hue));
}
int CameraCommands::cameraGetRangeImageSaturationR(UvcParamRange& range) {
    return rangeOf(RangeKind::Saturation, range, controlRange(t_.uvc(), UvcControl::Saturation));
}
int CameraCommands::cameraGetRangeImageSharpR(UvcParamRange& range) {
    return rangeOf(RangeKind::Sharpness, range, controlRange(t_.uvc(), UvcControl::Sharpness));
}
int CameraCommands::cameraGetRangeMAEIsoR(UvcParamRange& range) {
    return rangeOf(RangeKind::Gain, range, controlRange(t_.uvc(), UvcControl::Gain));
}
int CameraCommands::cameraGetRangePAEEvBiasR(UvcParamRange& range) {
    return rangeOf(RangeKind::BacklightCompensation, range,
                   controlRange(t_.uvc(), UvcControl::BacklightCompensation));
}
int CameraCommands::cameraGetRangeWhiteBalanceR(UvcParamRange& range) {
    return rangeOf(RangeKind::WhiteBalanceTemperature, range,
                   controlRange(t_.uvc(), UvcControl::WhiteBalance));
}
int CameraCommands::cameraGetRangeZoomAbsoluteR(UvcParamRange& range) {
    return rangeOf(RangeKind::ZoomAbsolute, range, controlRange(t_.uvc(), UvcControl::Zoom));
}

int CameraCommands::cameraSetPanTiltAbsolute(double pan, double tilt) {
    UvcParamRange panRange, tiltRange;
    // Both ranges must be found before anything is moved. Each angle is scaled against its range's
    // maximum.
    if (rangeOf(RangeKind::PanAbsolute, panRange, controlRange(t_.uvc(), UvcControl::Pan)) != 0 ||
        rangeOf(RangeKind::TiltAbsolute, tiltRange, controlRange(t_.uvc(), UvcControl::Tilt)) != 0)
        return -1;
    return t_.uvc().putPanTilt(scaledMove(pan, panRange.max), scaledMove(tilt, tiltRange.max));
}

int CameraCommands::cameraSetPanTiltRelative(double pan, double tilt) {
    UvcParamRange panRange, tiltRange;
    if (rangeOf(RangeKind::PanRelative, panRange,
                [this](UvcParamRange& r) { return t_.uvc().getRangePanRelative(r); }) != 0 ||
        rangeOf(RangeKind::TiltRelative, tiltRange,
                [this](UvcParamRange& r) { return t_.uvc().getRangeTiltRelative(r); }) != 0)
        return -1;
    // The relative move is packed into one extension-unit block and sent on control 6.
    const platform::XuBlock block =
        panTiltRelativeBlock(scaledMove(pan, panRange.max), scaledMove(tilt, tiltRange.max));
    if (t_.uvcExtSet(6, block.data(), static_cast<int>(block.size())) != 0) {
        KLOGE("uvcExtSet failed in %s", __func__);
        // A failed send returns -4, which lets callers tell it apart from the -1 of a failed range
        // lookup.
        return -4;
    }
    return 0;
}

int CameraCommands::normalizedZoom(int position) {
    UvcParamRange range;
    // A failed range read returns 0, which is the same value as a genuine zero result.
    if (cameraGetRangeZoomAbsoluteR(range) != 0) return 0;
    return normalizedZoomPercent(range, position);
}

} // namespace korvel
