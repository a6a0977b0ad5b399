/*
 * Copies a decoded status report into the CommandCache values the command getters answer from.
 * fillCommandCache runs two helpers over the settings messages, then converts the HDMI block, the
 * two schedules, the camera clock with its decode stamp, the Wi-Fi mode, the buzzer and the LED
 * values. The report's has_ flags are never read here, so each call overwrites every field it
 * touches, and a message the report lacked writes zeros.
 */
#include "korvel/device/status_command_cache.h"

#include <algorithm>
#include <cstring>

namespace korvel {

namespace {

constexpr int32_t kIsoScale = 100;

// Reinterprets an unsigned wire value as signed, so values of 2^31 and up come out negative, e.g.
// 0xFFFFFFFF as -1.
int32_t asI32(uint32_t v) {
    return static_cast<int32_t>(v);
}

void fillImageAndExposure(const korvel_CameraSettings& s, CommandCache& c) {
    const korvel_SettingsF9& image = s.f9;
    c.brightness = asI32(image.v1);
    c.contrast = asI32(image.v2);
    c.hue = asI32(image.v3);
    c.saturation = asI32(image.v4);
    c.sharpness = asI32(image.v5);
    c.mirrorFlip = asI32(image.v6);
    c.rotationDegree = asI32(image.v7);
    c.wdrState = asI32(image.v8);
    c.whiteBalanceType = asI32(image.v9);
    c.whiteBalanceValue = asI32(image.v10);

    const korvel_SettingsF10& exposure = s.f10;
    c.aeLock = exposure.b1;
    c.faceAe = exposure.b2;
    c.exposureMode = asI32(exposure.v3);
    c.maeShutter = asI32(exposure.v4);
    c.paeEvBiasWire = exposure.i5;
    c.saeShutter = asI32(exposure.v6);
    c.aaeEvBiasWire = asI32(s.f17.value);
    // Integer division truncates: a wire value of 6400 is cached as 64, and 150 as 1.
    c.maeIso = asI32(s.f18.v1) / kIsoScale;
    c.isoLimitFirst = s.f18.v2;
    c.isoLimitSecond = s.f18.v3;
}

void fillFocusStreamAndPower(const korvel_CameraSettings& s, CommandCache& c) {
    // The boolean is stored as 0 or 1.
    c.faceFocusState = s.f16.b1 ? 1 : 0;
    c.autoFocusMode = asI32(s.f16.v3);
    c.focusPos = asI32(s.f19.value);
    c.afcTrackMode = asI32(s.f20.value);

    c.moduleActive = s.f32.b1;
    c.watermark = s.f32.b2;
    c.timelapseDelay = s.f32.v3;
    c.recordSplitSize = asI32(s.f32.v4);
    c.mainVideoEncoderFormat = asI32(s.f34.v1);
    c.mainVideoBitrateLevel = asI32(s.f34.v2);
    c.ndiActive = s.f70.b1;
    c.rtspActive = s.f70.b2;
    c.ndiRtspBitrateLevel = asI32(s.f70.v6);
    c.ndiRtspEncoderFormat = asI32(s.f70.v7);

    c.bootFlag = s.f71.b1;
    c.bootValues[0] = s.f35.value;
    c.bootValues[1] = s.f36.value;
    c.bootValues[2] = s.f37.value;
    c.usbMode = asI32(s.f38.value);
    c.autoSleepTime = s.f39.value;
    c.usbPlugEnabled = asI32(s.f40.value);
}

DevScheduledInfo schedule(const korvel_Schedule& s) {
    DevScheduledInfo info;
    // Only the first days_count bytes of the block are written here.
    for (pb_size_t day = 0; day < s.days_count; ++day)
        info.data[day] = s.days[day] ? 1 : 0;
    info.value = s.v3;
    info.flag = s.b1 ? 1 : 0;
    return info;
}

HdmiInfo hdmi(const korvel_ModuleTexts& m) {
    HdmiInfo info;
    // The assertion ties the copy length to the text field, so memcpy copies the whole capacity,
    // zero padding included, with no check for a terminator.
    static_assert(sizeof info.data == sizeof m.t3, "the HDMI block is the text's capacity");
    std::memcpy(info.data, m.t3, sizeof info.data);
    info.value = m.v1;
    return info;
}

} // namespace

void fillCommandCache(const korvel_StatusReport& r, int64_t stampNs, CommandCache& cache) {
    // A report decoded into a zeroed structure reads absent messages as zero, so the fields are used
    // directly.
    fillImageAndExposure(r.settings, cache);
    fillFocusStreamAndPower(r.settings, cache);
    cache.hdmiInfo = hdmi(r.system.modules.f1);
    cache.scheduledSleep = schedule(r.system.network.f13);
    cache.scheduledResume = schedule(r.system.network.f14);
    cache.systemTime.seconds = r.time.seconds;
    cache.systemTime.microseconds = r.time.microseconds;
    cache.systemTime.zone = asI32(r.time.utc_offset_hours);
    // Kept with the clock values so the camera time can be advanced from the moment the report was
    // decoded.
    cache.systemTimeStampNs = stampNs;
    // The Wi-Fi mode keeps only its low byte.
    cache.wifiMode = static_cast<uint8_t>(r.system.network.wireless.mode);
    cache.buzzerEnabled = r.system.switches.s17;
    // LED enabled becomes 0 or 1; the brightness keeps only its low byte.
    cache.ledEnabled = r.settings.f11.value ? 1 : 0;
    cache.ledBrightness = static_cast<uint8_t>(r.settings.f33.value);
}

} // namespace korvel
