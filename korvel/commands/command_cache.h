#pragma once
// Values the camera reports in its status messages that the "cached on net" getters answer from without
// sending anything. Filled by the status decoder on the network and MTP links; the synchronous getters that
// refresh a cache write it too. Application values, already converted where the getter converts.
#include <cstdint>

#include "korvel/AiTypes.h"
#include "korvel/CommandTypes.h"
#include "korvel/commands/zoom_and_motion.h"

namespace korvel {

struct CommandCache {
    // Image (product type 3 reports these in its status).
    int32_t brightness = 0;
    int32_t contrast = 0;
    int32_t hue = 0;
    int32_t saturation = 0;
    int32_t sharpness = 0;
    int32_t mirrorFlip = 0;
    int32_t rotationDegree = 0;
    int32_t wdrState = 0;
    int32_t whiteBalanceType = 0;
    int32_t whiteBalanceValue = 0;

    // Exposure.
    int32_t exposureMode = 0;
    int32_t maeShutter = 0;
    int32_t saeShutter = 0;
    int32_t maeIso = 0; // application value (the wire value / 100)
    uint32_t isoLimitFirst = 0;
    uint32_t isoLimitSecond = 0;
    int32_t aaeEvBiasWire = 0; // wire EV value; mapped on read
    int32_t paeEvBiasWire = 0;
    bool aeLock = false;
    bool faceAe = false;

    // Focus and zoom.
    int32_t autoFocusMode = 0;
    int32_t focusPos = 0;
    int32_t afcTrackMode = 0;
    int32_t faceFocusState = 0;

    // Recording and streaming.
    uint32_t timelapseDelay = 0;
    int32_t recordSplitSize = 0;
    int32_t mainVideoEncoderFormat = 0;
    int32_t mainVideoBitrateLevel = 0;
    int32_t ndiRtspBitrateLevel = 0;
    int32_t ndiRtspEncoderFormat = 0;
    bool moduleActive = false; // module 1
    bool ndiActive = false;
    bool rtspActive = false;
    HdmiInfo hdmiInfo;
    bool watermark = false;

    // Power, time, system.
    bool bootFlag = false;
    uint32_t bootValues[3] = {};
    int32_t usbMode = 0;
    SystemTime systemTime;
    int64_t systemTimeStampNs = 0; // library clock when systemTime was cached
    uint32_t autoSleepTime = 0;
    int32_t usbPlugEnabled = 0;
    DevScheduledInfo scheduledSleep;
    DevScheduledInfo scheduledResume;

    // AI and gimbal (network and MTP links): the AI status message and the AI report keep these, and a
    // synchronous AI status read refreshes its record.
    AiStatus aiStatus;
    AiGimbalStateInfo gimbalState;

    // System management.
    bool buzzerEnabled = false;
    uint8_t wifiMode = 0;
    uint8_t ledBrightness = 0;
    uint8_t ledEnabled = 0;
};

} // namespace korvel
