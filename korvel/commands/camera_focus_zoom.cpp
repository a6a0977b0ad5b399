// Focus and zoom operations, including the absolute focus that goes through the auto-focus mode and the zoom
// ratio that maps onto the camera's absolute zoom positions.
#include "korvel/commands/call_paths.h"
#include "korvel/commands/camera_commands.h"
#include "korvel/commands/uvc_protocol.h"
#include "korvel/commands/zoom_and_motion.h"
#include "korvel/log/log.h"

namespace korvel {
namespace {
// Index into the camera status bytes that cameraGetZoomAbsoluteR reads as the zoom percentage on
// the network and MTP links.
constexpr size_t kStatusZoomPercent = 20;
// Both auto and continuous count as auto focus, so a camera in continuous mode is left in
// continuous mode when cameraSetFocusAbsolute is asked for auto focus.
bool autoFocusMode(int mode) {
    return mode == DevAutoFocusAuto || mode == DevAutoFocusContinuous;
}
} // namespace

int CameraCommands::cameraSetAutoFocusModeR(DevAutoFocusType mode) {
    return protocolSet(t_, cameraRow(__func__, 85), i32Payload(mode));
}
// The cached auto-focus mode is handed to getI32CachedOnNet as the value for the network link and
// is cast to the enum without any range check.
int CameraCommands::cameraGetAutoFocusModeR(DevAutoFocusType& mode) {
    return getI32CachedOnNet(t_, cameraRow(__func__, 84), mode,
                             static_cast<DevAutoFocusType>(t_.commandCache().autoFocusMode));
}

int CameraCommands::cameraSetFocusPosR(int position) {
    return protocolSet(t_, cameraRow(__func__, 87), i32Payload(position));
}
int CameraCommands::cameraGetFocusPosR(int& position) {
    return getI32CachedOnNet(t_, cameraRow(__func__, 86), position, t_.commandCache().focusPos);
}

// On USB products other than type 3, the UVC focus control takes the position and the auto flag in
// one call. Every other link reads the current mode first, so the mode write is only sent when
// needed.
int CameraCommands::cameraSetFocusAbsolute(int position, bool autoFocus) {
    if (usbNotType3()) return t_.uvc().set(UvcControl::Focus, position, autoFocus);
    DevAutoFocusType mode{};
    if (cameraGetAutoFocusModeR(mode) != 0) {
        KLOGE("get auto focus mode failed");
        return -1;
    }
    int result = 0;
    // The mode is only written when its auto-or-manual state differs from the request. For
    // example, continuous mode with autoFocus true sends nothing, while manual mode with autoFocus
    // true sends DevAutoFocusAuto.
    if (autoFocusMode(mode) != autoFocus)
        result = cameraSetAutoFocusModeR(autoFocus ? DevAutoFocusAuto : DevAutoFocusManual);
    // In auto focus no position is sent. The result is that of the mode write, or 0 when the mode
    // already matched.
    if (autoFocus) return result;
    return cameraSetFocusPosR(position);
}

// When auto focus is on, position is left untouched and 0 is returned, so a caller should only
// read position when autoFocus comes back false.
int CameraCommands::cameraGetFocusAbsolute(int& position, bool& autoFocus) {
    if (usbNotType3()) return t_.uvc().get(UvcControl::Focus, position, autoFocus);
    DevAutoFocusType mode{};
    if (cameraGetAutoFocusModeR(mode) != 0) {
        KLOGE("get auto focus mode failed");
        return -1;
    }
    autoFocus = autoFocusMode(mode);
    if (autoFocus) return 0;
    return cameraGetFocusPosR(position);
}

int CameraCommands::cameraSetAFCTrackModeR(DevAFCType mode) {
    return protocolSet(t_, cameraRow(__func__, 89), i32Payload(mode));
}
int CameraCommands::cameraGetAFCTrackModeR(DevAFCType& mode) {
    // The camera is never asked: its reports keep this value on every link.
    mode = static_cast<DevAFCType>(t_.commandCache().afcTrackMode);
    return 0;
}

int CameraCommands::cameraSetFaceFocusR(bool on) {
    const uint8_t flag = on ? 1 : 0;
    // The payload width depends on the protocol version: version 0 takes the flag as one byte, and
    // any other version takes it as a 32-bit integer.
    return protocolSet(t_, cameraRow(__func__, 3), t_.protoVer() != 0 ? i32Payload(flag) : u8Payload(flag));
}

int CameraCommands::cameraGetFaceFocusR(int* state, Callback callback, void* context, GetMethod method) {
    // Any cached state other than exactly 1 reads as 0.
    const int cached = t_.commandCache().faceFocusState == 1 ? 1 : 0;
    // Only the network link's status reports carry this state; MTP asks the camera.
    CallbackGetRow<int> row{cameraRow(__func__, 4),
                            {},
                            [](const uint8_t* payload, uint8_t, int& out) { out = payload[0]; },
                            t_.devMode() == kModeNet ? &cached : nullptr,
                            [](const int& value) { KLOGD("face focus: %d", value); }};
    // The row holds the address of the local cached value only on the network link and a null
    // pointer on the others. The answer decoder takes the state from the first payload byte.
    return callbackGet(t_, row, state, std::move(callback), context, method);
}

// The payload is eight bytes: two little-endian 32-bit words.
int CameraCommands::cameraSetZoomWithSpeedAbsoluteR(unsigned int zoom, unsigned int speed) {
    // The camera takes the speed first.
    return protocolSet(t_, cameraRow(__func__, 45), ByteWriter(8).le32(speed).le32(zoom).take());
}

// The payload is ten bytes: two little-endian 32-bit words followed by one byte each for the two
// flags, sent as 0 or 1.
int CameraCommands::cameraSetZoomWithSpeedRelativeR(unsigned int first, unsigned int second, bool third,
                                                    bool fourth) {
    return protocolSet(t_, cameraRow(__func__, 46),
                       ByteWriter(10).le32(first).le32(second).u8(third ? 1 : 0).u8(fourth ? 1 : 0).take());
}

// This command carries no payload.
int CameraCommands::cameraSetZoomStopR() {
    return protocolSet(t_, cameraRow(__func__, 47));
}

// The zoom range is read first even though only the USB path uses it, so a failed range read stops
// the protocol command as well. The protocol path moves at speed 0.
int CameraCommands::cameraSetZoomAbsoluteR(float ratio) {
    UvcParamRange range;
    if (cameraGetRangeZoomAbsoluteR(range) != 0) return -1;
    // This check is usb() and not usbNotType3(), so every USB product, type 3 included, zooms
    // through the UVC control.
    if (usb()) return t_.uvc().set(UvcControl::Zoom, zoomPositionForRatio(range, ratio), false);
    return cameraSetZoomWithSpeedAbsoluteR(protocolZoomForRatio(ratio), 0);
}

int CameraCommands::cameraGetZoomAbsoluteR(float& ratio) {
    // Every failure below returns -1 with ratio left at 1.0.
    ratio = 1.0f;
    UvcParamRange range;
    if (cameraGetRangeZoomAbsoluteR(range) != 0) return -1;
    const int mode = t_.devMode();
    // USB reads the live UVC zoom position and converts it through the range. The auto flag that
    // comes back with it is ignored.
    if (mode == kModeUsb) {
        int32_t position = 0;
        bool autoMode = false;
        if (t_.uvc().get(UvcControl::Zoom, position, autoMode) != 0) return -1;
        ratio = zoomRatioForPosition(range, position);
        return 0;
    }
    // Elsewhere the camera reports a percentage of its range, not a position of it.
    int32_t percent = 0;
    if (mode == kModeNet || mode == kModeMtp) {
        // The network and MTP links send no request here: the percentage is a single status byte.
        percent = t_.cameraStatusByte(kStatusZoomPercent);
    } else if (protocolGet(t_, cameraRow(__func__, 44), [&](const Answer& a) {
                   // The percentage is derived from the answer's 32-bit fields at offsets 20, 24
                   // and 36.
                   percent = zoomPercentFromAnswer(a.u32(20), a.u32(24), a.i32(36));
               }) != 0) {
        return -1;
    }
    ratio = zoomRatioForProtocolPercent(range, percent);
    return 0;
}

// The payload is 24 bytes: the two integers as little-endian 32-bit words, then x, y, width and
// height as little-endian floats.
int CameraCommands::cameraSetRoiTarget(int first, int second, float x, float y, float width, float height) {
    return protocolSet(t_, cameraRow(__func__, 48),
                       ByteWriter(24)
                           .le32(static_cast<uint32_t>(first))
                           .le32(static_cast<uint32_t>(second))
                           .f32le(x)
                           .f32le(y)
                           .f32le(width)
                           .f32le(height)
                           .take());
}

} // namespace korvel
