// Exposure operations: mode, shutter, ISO, aperture, EV bias, AE lock and face AE, and the absolute exposure
// that converts between shutter codes and the standard exposure control.
#include "korvel/commands/call_paths.h"
#include "korvel/commands/camera_commands.h"
#include "korvel/commands/exposure_tables.h"
#include "korvel/commands/uvc_protocol.h"
#include "korvel/log/log.h"

namespace korvel {
namespace {
// Mode value for automatic exposure; manual is written as 1.
constexpr int kExposureModeAuto = 2;
// Product type 2 firmware from status version 31 on converts exposure itself.
bool type2WithCameraExposure(CommandTarget& t) {
    return t.productType() == 2 && t.cameraStatusByte(0) > 30;
}
} // namespace

int CameraCommands::cameraSetExposureModeR(int mode) {
    return protocolSet(t_, cameraRow(__func__, 63), i32Payload(mode));
}
int CameraCommands::cameraGetExposureModeR(int& mode) {
    return getI32CachedOnNet(t_, cameraRow(__func__, 62), mode, t_.commandCache().exposureMode);
}

int CameraCommands::cameraSetExposureAbsolute(int shutterCode, bool autoExposure) {
    if (usbNotType3()) {
        // Older type 2 firmware and other USB products: the shutter code is turned into a standard
        // exposure step, and the auto flag goes with it.
        if (!type2WithCameraExposure(t_))
            return t_.uvc().set(UvcControl::Exposure, exposureStepForCode(shutterCode), autoExposure);
        // Five bytes: mode 2 for auto or 1 for manual, then the shutter denominator as
        // little-endian 32 bits.
        return protocolSet(t_, cameraRow(__func__, 5),
                           ByteWriter(5)
                               .u8(static_cast<uint8_t>(autoExposure ? 2 : 1))
                               .le32(static_cast<uint32_t>(shutterDenominatorForCode(shutterCode)))
                               .take());
    }
    int mode = 0;
    // The current mode is read first so that a matching mode is not rewritten; a failed read ends
    // the call with -1. Example: mode 2 with autoExposure true writes nothing and returns 0.
    if (cameraGetExposureModeR(mode) != 0) return -1;
    int result = 0;
    if (autoExposure != (mode == kExposureModeAuto)) result = cameraSetExposureModeR(autoExposure ? 2 : 1);
    if (autoExposure) return result;
    // In manual mode the shutter write decides the return value.
    return cameraSetMAEShutterR(shutterCode);
}

int CameraCommands::cameraGetExposureAbsolute(int& shutterCode, bool& autoExposure) {
    // Off USB the answer comes from the mode and manual shutter getters, both of which use the
    // status cache on the network link.
    if (!usb()) {
        int mode = 0;
        if (cameraGetExposureModeR(mode) != 0) return -1;
        autoExposure = mode == kExposureModeAuto;
        return cameraGetMAEShutterR(shutterCode);
    }
    if (type2WithCameraExposure(t_) || t_.productType() == 3) {
        // Zeroed first so that a failed request leaves code 0 and manual.
        shutterCode = 0;
        autoExposure = false;
        return protocolGet(t_, cameraRow(__func__, 6), [&](const Answer& a) {
            // Byte 0 equal to 1 means manual and any other value means auto; bytes 1 to 4 hold the
            // denominator.
            autoExposure = a.u8(0) != 1;
            shutterCode = shutterCodeNearestDenominator(a.i32(1));
        });
    }
    int32_t value = 0;
    if (t_.uvc().get(UvcControl::Exposure, value, autoExposure) != 0) return -1;
    shutterCode = exposureCodeNearestStep(value);
    return 0;
}

int CameraCommands::cameraGetRangeExposureAbsolute(UvcParamRange& range) {
    // A reference into the range table, so writing it updates the entry that later calls check.
    UvcParamRange& cached = t_.uvc().ranges()[RangeKind::ExposureAbsolute];
    if (cached.valid) {
        range = cached;
        return 0;
    }
    if (usb() && type2WithCameraExposure(t_)) {
        UvcParamRange converted;
        const int rc = protocolGet(t_, cameraRow(__func__, 7), [&](const Answer& a) {
            // Answer layout: step at byte 0, then min, max and default denominators at offsets 1,
            // 5 and 9, each turned into its nearest shutter code.
            converted.step = a.u8(0);
            converted.min = shutterCodeNearestDenominator(a.i32(1));
            converted.max = shutterCodeNearestDenominator(a.i32(5));
            converted.def = shutterCodeNearestDenominator(a.i32(9));
        });
        // On failure the table entry is left as it was.
        if (rc != 0) return -1;
        converted.flags = 0;
        converted.valid = true;
        cached = converted;
        range = converted;
        KLOGD("cameraGetRangeExposureAbsolute: %d %d %d %d %d", range.min, range.max, range.step, range.def,
              range.flags);
        return 0;
    }
    if (usb()) {
        UvcParamRange raw;
        if (t_.uvc().range(UvcControl::Exposure, raw) != 0) return -1;
        // Step and flags stay as the control reported them; only min, max and default become
        // codes.
        range = raw;
        range.min = exposureCodeNearestStep(raw.min);
        range.max = exposureCodeNearestStep(raw.max);
        range.def = exposureCodeNearestStep(raw.def);
        // Kept unmarked so that the next call converts a fresh read again.
        cached = range;
        cached.valid = false;
        return 0;
    }
    // Other links rely on the image-parameter request to fill and mark the entry.
    if (cameraGetImageParamRange() != 0 || !cached.valid) return -1;
    range = cached;
    return 0;
}

int CameraCommands::cameraSetMAEShutterR(int code) {
    return protocolSet(t_, cameraRow(__func__, 73), i32Payload(code));
}
int CameraCommands::cameraGetMAEShutterR(int& code) {
    return getI32CachedOnNet(t_, cameraRow(__func__, 72), code, t_.commandCache().maeShutter);
}
int CameraCommands::cameraSetSAEShutterR(int code) {
    return protocolSet(t_, cameraRow(__func__, 68), i32Payload(code));
}
int CameraCommands::cameraGetSAEShutterR(int& code) {
    return getI32CachedOnNet(t_, cameraRow(__func__, 67), code, t_.commandCache().saeShutter);
}

int CameraCommands::cameraSetMAEIsoR(int value) {
    if (usb()) return t_.uvc().set(UvcControl::Gain, value, false);
    // Protocol ISO is scaled by 100, and the getter divides back with integer division.
    return protocolSet(t_, cameraRow(__func__, 76), i32Payload(value * 100));
}
int CameraCommands::cameraGetMAEIsoR(int& value) {
    if (usb()) {
        bool autoMode = false;
        return t_.uvc().get(UvcControl::Gain, value, autoMode);
    }
    if (cachedOnNet(t_)) {
        value = t_.commandCache().maeIso;
        return 0;
    }
    return protocolGet(t_, cameraRow(__func__, 75), [&](const Answer& a) { value = a.i32(0) / 100; });
}

int CameraCommands::cameraSetISOLimitR(unsigned int first, unsigned int second) {
    // Two little-endian 32-bit values, first then second; the getter reads them at offsets 0 and
    // 4.
    return protocolSet(t_, cameraRow(__func__, 57), ByteWriter(8).le32(first).le32(second).take());
}
int CameraCommands::cameraGetISOLimitR(unsigned int& first, unsigned int& second) {
    if (cachedOnNet(t_)) {
        first = t_.commandCache().isoLimitFirst;
        second = t_.commandCache().isoLimitSecond;
        return 0;
    }
    return protocolGet(t_, cameraRow(__func__, 56), [&](const Answer& a) {
        first = a.u32(0);
        second = a.u32(4);
    });
}

int CameraCommands::cameraSetMAEApertureR(DevAEApertureType value) {
    return protocolSet(t_, cameraRow(__func__, 74), i32Payload(value));
}
int CameraCommands::cameraSetAAEApertureR(DevAEApertureType value) {
    return protocolSet(t_, cameraRow(__func__, 71), i32Payload(value));
}

int CameraCommands::cameraSetAAEEvBiasR(DevAEEvBiasType value) {
    return protocolSet(t_, cameraRow(__func__, 70), i32Payload(value));
}
int CameraCommands::cameraGetAAEEvBiasR(DevAEEvBiasType& value) {
    // Starts from the cached wire value, which the request overwrites off the network link; either
    // way the result goes through evBiasAppForWire.
    int32_t wire = t_.commandCache().aaeEvBiasWire;
    if (!cachedOnNet(t_) && getI32(t_, cameraRow(__func__, 69), wire) != 0) return -1;
    value = static_cast<DevAEEvBiasType>(evBiasAppForWire(wire));
    return 0;
}
int CameraCommands::cameraSetSAEEvBiasR(DevAEEvBiasType value) {
    return protocolSet(t_, cameraRow(__func__, 66), i32Payload(value));
}

int CameraCommands::cameraSetPAEEvBiasR(int value) {
    // The auto flag is set exactly when the value is -1.
    if (usb()) return t_.uvc().set(UvcControl::BacklightCompensation, value, value == -1);
    return protocolSet(t_, cameraRow(__func__, 65), i32Payload(evBiasWireForApp(value)));
}
int CameraCommands::cameraGetPAEEvBiasR(int& value) {
    if (usb()) {
        bool autoMode = false;
        const int rc = t_.uvc().get(UvcControl::BacklightCompensation, value, autoMode);
        // Automatic mode is reported as -1, matching the setter.
        if (rc == 0 && autoMode) value = -1;
        return rc;
    }
    int32_t wire = t_.commandCache().paeEvBiasWire;
    // Same cache-first pattern as cameraGetAAEEvBiasR.
    if (!cachedOnNet(t_) && getI32(t_, cameraRow(__func__, 64), wire) != 0) return -1;
    value = evBiasAppForWire(wire);
    return 0;
}

int CameraCommands::cameraSetAELockR(bool locked) {
    return protocolSet(t_, cameraRow(__func__, 59), u8Payload(locked ? 1 : 0));
}
int CameraCommands::cameraGetAELockR(bool& locked) {
    if (cachedOnNet(t_)) {
        locked = t_.commandCache().aeLock;
        return 0;
    }
    return getFlag(t_, cameraRow(__func__, 58), locked);
}

int CameraCommands::cameraSetFaceAER(int value) {
    // Uses usb(), not usbNotType3(), so product type 3 also takes extension code 0x03 with the
    // value's low byte.
    if (usb()) return extensionUnitSet(t_, __func__, 0x03, {static_cast<uint8_t>(value)});
    return protocolSet(t_, cameraRow(__func__, 61), i32Payload(value));
}
int CameraCommands::cameraGetFaceAER(bool& on) {
    if (cachedOnNet(t_)) {
        on = t_.commandCache().faceAe;
        return 0;
    }
    // Read as 32 bits, although the flag getters elsewhere read one byte.
    return protocolGet(t_, cameraRow(__func__, 60), [&](const Answer& a) { on = a.i32(0) != 0; });
}

} // namespace korvel
