#pragma once
// The status report a camera sends on the network and MTP links (logical set 1, id 120), written field by
// field from its wire numbers. Only the fields the host interprets are set; everything else is left out,
// which a proto3 reader takes as zero.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace camsim {

struct StorageEntry {
    uint64_t totalBytes = 0;
    uint64_t freeBytes = 0;
};

// One day-scheduled setting (fields 2.3.13 and 2.3.14): 1 flag, 3 value, 6 the seven day flags.
struct StatusSchedule {
    bool flag = false;
    uint32_t value = 0;
    std::array<bool, 7> days{};
};

// The settings the host's command getters answer from its cache.
struct StatusSettings {
    std::array<uint32_t, 10> image{}; // field 1.9, fields 1–10: brightness .. white-balance value
    bool aeLock = false;              // field 1.10 {1 AE lock, 2 face AE, 3 mode, 4 MAE shutter,
    bool faceAe = false;              //   5 PAE EV bias, 6 SAE shutter}
    uint32_t exposureMode = 0;
    uint32_t maeShutter = 0;
    int32_t paeEvBias = 0;
    uint32_t saeShutter = 0;
    uint32_t aaeEvBias = 0; // field 1.17.1
    uint32_t maeIso = 0;    // field 1.18 {1 MAE ISO, 2 and 3 the ISO limits}
    uint32_t isoLimitFirst = 0;
    uint32_t isoLimitSecond = 0;
    bool faceFocus = false; // field 1.16 {1 face focus, 3 auto-focus mode}
    uint32_t autoFocusMode = 0;
    uint32_t focusPos = 0;     // field 1.19.1
    uint32_t afcTrackMode = 0; // field 1.20.1
    bool moduleActive = false; // field 1.32 {1 module active, 2 watermark, 3 time-lapse delay, 4 split size}
    bool watermark = false;
    uint32_t timelapseDelay = 0;
    uint32_t recordSplitSize = 0;
    uint32_t mainEncoder = 0; // field 1.34 {1 encoder format, 2 bit-rate level}
    uint32_t mainBitrate = 0;
    bool ndiActive = false; // field 1.70 {1 NDI, 2 RTSP, 6 bit-rate level, 7 encoder format}
    bool rtspActive = false;
    uint32_t ndiRtspBitrate = 0;
    uint32_t ndiRtspEncoder = 0;
    bool bootFlag = false;                // field 1.71.1
    std::array<uint32_t, 3> bootValues{}; // fields 1.35–1.37
    uint32_t usbMode = 0;                 // field 1.38.1
    uint32_t autoSleepTime = 0;           // field 1.39.1
    uint32_t usbPlug = 0;                 // field 1.40.1
    bool ledEnabled = false;              // field 1.11.1
    uint32_t ledBrightness = 0;           // field 1.33.1
    uint32_t hdmiValue = 0;               // field 2.2.1 {1 value, 3 text of at most 15 characters}
    std::string hdmiText;
    StatusSchedule sleep;  // field 2.3.13
    StatusSchedule resume; // field 2.3.14
};

struct StatusReport {
    StatusSettings settings;
    std::array<bool, 17> switches{}; // field 2.1, entry k is field k + 1; entry 16 the buzzer
    uint32_t antiFlicker = 0;        // field 1.5.1
    bool hasZoom = false;            // field 1.64 {1 minimum, 2 maximum, 3 current}
    uint32_t zoomMinimum = 0;
    uint32_t zoomMaximum = 0;
    int32_t zoomCurrent = 0;
    uint32_t resources = 0;              // field 2.2.14.1
    bool stateFlag = false;              // field 2.10.1
    uint32_t stateValue = 0;             // field 2.10.2
    uint32_t wifiMode = 0;               // field 2.3.5.1
    std::array<uint8_t, 4> stationIp{};  // field 2.3.5.2.2.1
    std::array<uint8_t, 6> stationMac{}; // field 2.3.5.2.3.1
    std::array<uint8_t, 4> apIp{};       // field 2.3.5.3.2.1
    std::array<uint8_t, 6> apMac{};      // field 2.3.5.3.3.1
    std::array<uint8_t, 4> wiredIp{};    // field 2.3.4.1.2.1
    bool recording = false;              // field 2.3.8 {1 active, 2 status, 3 duration}
    uint32_t recordStatus = 0;
    uint32_t recordDuration = 0;
    uint32_t kcpConnections = 0;       // field 2.3.9.1
    uint32_t networkState = 0;         // field 2.3.11
    std::vector<StorageEntry> storage; // field 4.1, at most two entries {4 total, 5 free}
    uint32_t trackingMode = 0;         // field 3.6
    bool eventPending = false;         // field 5.1
    uint32_t clockSeconds = 0;         // field 6 {1 seconds, 2 microseconds, 3 UTC offset in hours}
    uint32_t clockMicroseconds = 0;
    uint32_t clockUtcOffsetHours = 0;
};

std::vector<uint8_t> encodeStatusReport(const StatusReport& report);

} // namespace camsim
