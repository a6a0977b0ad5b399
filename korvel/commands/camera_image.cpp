// Image operations: brightness and the other processing-unit values, style, mirror and rotation, WDR, white
// balance and anti-flicker.
#include "korvel/commands/call_paths.h"
#include "korvel/commands/camera_commands.h"
#include "korvel/commands/list_answers.h"
#include "korvel/commands/uvc_protocol.h"

namespace korvel {

// The five image setters share one pattern. Every USB product writes the UVC control with the auto
// flag off, and the other links send commands 79 to 83 with a 32-bit payload.
int CameraCommands::cameraSetImageBrightnessR(int value) {
    if (usb()) return t_.uvc().set(UvcControl::Brightness, value, false);
    return protocolSet(t_, cameraRow(__func__, 79), i32Payload(value));
}

int CameraCommands::cameraSetImageContrastR(int value) {
    if (usb()) return t_.uvc().set(UvcControl::Contrast, value, false);
    return protocolSet(t_, cameraRow(__func__, 80), i32Payload(value));
}

int CameraCommands::cameraSetImageHueR(int value) {
    if (usb()) return t_.uvc().set(UvcControl::Hue, value, false);
    return protocolSet(t_, cameraRow(__func__, 81), i32Payload(value));
}

int CameraCommands::cameraSetImageSaturationR(int value) {
    if (usb()) return t_.uvc().set(UvcControl::Saturation, value, false);
    return protocolSet(t_, cameraRow(__func__, 82), i32Payload(value));
}

int CameraCommands::cameraSetImageSharpR(int value) {
    if (usb()) return t_.uvc().set(UvcControl::Sharpness, value, false);
    return protocolSet(t_, cameraRow(__func__, 83), i32Payload(value));
}

// On USB the control is read live from the camera and its auto flag is discarded. Off USB nothing
// is sent: product type 3 gets the cached value, and every other type gets -1 with value left
// unchanged.
int CameraCommands::imageGet(UvcControl control, int32_t cached, int& value) {
    if (usb()) {
        bool autoMode = false;
        return t_.uvc().get(control, value, autoMode);
    }
    // Off USB only product type 3 reports its image values; the others have no way to ask.
    if (t_.productType() != 3) return -1;
    value = cached;
    return 0;
}

int CameraCommands::cameraGetImageBrightnessR(int& value) {
    return imageGet(UvcControl::Brightness, t_.commandCache().brightness, value);
}
int CameraCommands::cameraGetImageContrastR(int& value) {
    return imageGet(UvcControl::Contrast, t_.commandCache().contrast, value);
}
int CameraCommands::cameraGetImageHueR(int& value) {
    return imageGet(UvcControl::Hue, t_.commandCache().hue, value);
}
int CameraCommands::cameraGetImageSaturationR(int& value) {
    return imageGet(UvcControl::Saturation, t_.commandCache().saturation, value);
}
int CameraCommands::cameraGetImageSharpR(int& value) {
    return imageGet(UvcControl::Sharpness, t_.commandCache().sharpness, value);
}

// Style has a setter only in this code; no getter reads it back.
int CameraCommands::cameraSetImageStyleR(DevImageStyle style) {
    return protocolSet(t_, cameraRow(__func__, 78), i32Payload(style));
}

int CameraCommands::cameraSetMirrorFlipR(int value) {
    return protocolSet(t_, cameraRow(__func__, 41), i32Payload(value));
}
// Mirror/flip and rotation read their cached values on the network link through getI32CachedOnNet,
// and use commands 40 and 42 otherwise.
int CameraCommands::cameraGetMirrorFlipR(int& value) {
    return getI32CachedOnNet(t_, cameraRow(__func__, 40), value, t_.commandCache().mirrorFlip);
}

int CameraCommands::cameraSetRotationDegree(int rotation) {
    return protocolSet(t_, cameraRow(__func__, 43), i32Payload(rotation));
}
int CameraCommands::cameraGetRotationDegree(int& rotation) {
    return getI32CachedOnNet(t_, cameraRow(__func__, 42), rotation, t_.commandCache().rotationDegree);
}

// On USB products other than type 3, WDR goes to extension-unit code 0x01 as one byte, with any
// nonzero value sent as 1. The protocol path sends the value unchanged.
int CameraCommands::cameraSetWdrR(int value) {
    if (usbNotType3())
        return extensionUnitSet(t_, __func__, 0x01, {static_cast<uint8_t>(value != 0 ? 1 : 0)});
    return protocolSet(t_, cameraRow(__func__, 15), i32Payload(value));
}
int CameraCommands::cameraGetWdrR(int& value) {
    // Only a cached WDR state of exactly 1 reads as 1; every other value reads as 0.
    return getI32CachedOnNet(t_, cameraRow(__func__, 14), value, t_.commandCache().wdrState == 1 ? 1 : 0);
}

int CameraCommands::cameraGetWdrListR(std::vector<int>& values) {
    // The decoder receives the answer bytes with their length and fills values from them.
    return getMessage(t_, cameraRow(__func__, 16),
                      [&](const Answer& a) { return decodeWdrList(a.data(), a.length(), values); });
}

int CameraCommands::cameraSetWhiteBalanceR(DevWhiteBalanceType type, int value) {
    // The value is always passed to the UVC control, and a type of DevWhiteBalanceAuto sets the
    // auto flag. The protocol payload is the type and then the value, each as a little-endian
    // 32-bit word.
    if (usbNotType3()) return t_.uvc().set(UvcControl::WhiteBalance, value, type == DevWhiteBalanceAuto);
    return protocolSet(t_, cameraRow(__func__, 54), ByteWriter(8).le32(type).le32(value).take());
}

int CameraCommands::cameraGetWhiteBalanceR(DevWhiteBalanceType& type, int& value) {
    if (usbNotType3()) {
        bool autoMode = false;
        const int rc = t_.uvc().get(UvcControl::WhiteBalance, value, autoMode);
        // The type is set from the auto flag whether or not the read succeeded, so callers should
        // check rc before trusting either output.
        type = autoMode ? DevWhiteBalanceAuto : DevWhiteBalanceManual;
        return rc;
    }
    if (cachedOnNet(t_)) {
        type = static_cast<DevWhiteBalanceType>(t_.commandCache().whiteBalanceType);
        value = t_.commandCache().whiteBalanceValue;
        return 0;
    }
    return protocolGet(t_, cameraRow(__func__, 53), [&](const Answer& a) {
        // The answer has the same layout as the setter's payload: the type at offset 0 and the
        // value at offset 4.
        type = static_cast<DevWhiteBalanceType>(a.i32(0));
        value = a.i32(4);
    });
}

int CameraCommands::cameraGetWhiteBalanceListR(std::vector<int>& values, int& value2, int& value3) {
    return getMessage(t_, cameraRow(__func__, 55), [&](const Answer& a) {
        return decodeWhiteBalanceList(a.data(), a.length(), values, value2, value3);
    });
}

int CameraCommands::cameraSetAntiFlickR(int value) {
    // On USB, anti-flicker goes through the UVC power-line-frequency control on every product
    // type.
    if (usb()) return t_.uvc().putPowerLineFrequency(value);
    return protocolSet(t_, cameraRow(__func__, 77), i32Payload(value));
}

int CameraCommands::cameraGetAntiFlickR(int& value) {
    if (usb()) return t_.uvc().getPowerLineFrequency(value);
    if (t_.productType() != 3) return -1;
    // Bits 4-5 of the status word at bytes 30-31.
    const uint16_t word = static_cast<uint16_t>(t_.cameraStatusByte(30) | (t_.cameraStatusByte(31) << 8));
    // Worked example: status bytes 0x25 and 0x00 give the word 0x0025. Shifting right by 4 gives
    // 2, and masking with 3 keeps 2, so value is always between 0 and 3.
    value = (word >> 4) & 3;
    return 0;
}

} // namespace korvel
