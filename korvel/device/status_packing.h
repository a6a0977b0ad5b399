#pragma once
// How a decoded status report (logical set 1, id 120) lands in the device's caches on the network and MTP
// links. camsim builds its reports from the same field numbers; keep both sides in step.
//
// CameraStatus bytes (numbered from 0):
//   0      60: a report was decoded
//   20     zoom position in percent from settings.zoom (field 1.64 {1 minimum, 2 maximum, 3 current}):
//          (current − minimum) × 100 / (maximum − minimum); the current value capped to 0..100 when the
//          maximum equals the minimum
//   26     resource flags: the low byte of system.modules.resources (field 2.2.14.1); bits 0–3 slot 0–3 holds
//          an image, bits 4–7 slot 0–3 holds a loop video
//   29     system.flagged_state (field 2.10): bits 0–6 its state (2.10.2) & 0x7F, bit 7 its flag (2.10.1)
//   30–31  switch word, 16-bit little-endian: bit k is system.switches field k+1 (2.1.(k+1)) for k = 0–3 and
//          6–15; bits 4–5 carry the anti-flicker value (settings.anti_flicker, field 1.5.1) & 3
//   42     1 when events.event_pending (field 5.1) is set: the camera holds an event for the event query
//   17, 40 not touched: the live-stream report and the AI status message own them
//   all other bytes 0
//
// Extended status (values outside the block):
//   wifiMode             system.network.wireless.mode (2.3.5.1)
//   stationIp/stationMac system.network.wireless.station ip / mac (2.3.5.2.2.1 / 2.3.5.2.3.1)
//   apIp/apMac           system.network.wireless.ap ip / mac (2.3.5.3.2.1 / 2.3.5.3.3.1)
//   wiredIp              system.network.wired.iface ip (2.3.4.1.2.1)
//   recording, recordStatus, recordDuration   system.network.record (2.3.8.1, 2.3.8.2, 2.3.8.3)
//   kcpConnectedCount    system.network.kcp_connections (2.3.9.1)
//   stateByte            the low byte of system.network.state (2.3.11)
//   storagePercent[i]    storage entry i (4.1, at most two): (total_bytes − free_bytes) × 100 / total_bytes
//                        (fields 4 and 5 of the entry); 0 without the entry or with a zero total
//   modeValue            tracking.mode (3.6)
//   clock                time.seconds, time.microseconds, time.utc_offset_hours (6.1, 6.2, 6.3)
// The status-change notifier compares stateByte, storagePercent and modeValue.
#include <array>
#include <cstddef>
#include <cstdint>

#include "korvel/Device.h"
#include "korvel/device/proto/status.pb.h"

namespace korvel {

namespace status_byte {
constexpr size_t kReported = 0;
constexpr uint8_t kReportedValue = 60;
constexpr size_t kLiveStreamClass = 17;
constexpr size_t kZoomPercent = 20;
constexpr size_t kResources = 26;
constexpr size_t kFlaggedState = 29;
constexpr size_t kSwitchWord = 30; // and 31
constexpr size_t kAiModeClass = 40;
constexpr size_t kEventPending = 42;
} // namespace status_byte

struct ExtendedStatus {
    uint8_t wifiMode = 0;
    std::array<uint8_t, 4> stationIp{};
    std::array<uint8_t, 6> stationMac{};
    std::array<uint8_t, 4> apIp{};
    std::array<uint8_t, 6> apMac{};
    std::array<uint8_t, 4> wiredIp{};
    bool recording = false;
    uint32_t recordStatus = 0;
    uint32_t recordDuration = 0;
    uint32_t kcpConnectedCount = 0;
    uint8_t stateByte = 0;
    std::array<uint8_t, 2> storagePercent{};
    uint32_t modeValue = 0;
    uint32_t clockSeconds = 0;
    uint32_t clockMicroseconds = 0;
    uint32_t clockUtcOffsetHours = 0;

    bool operator==(const ExtendedStatus&) const = default;
};

// (current − minimum) × 100 / (maximum − minimum), or current capped to 0..100 when the range is empty.
int rangePercent(int64_t minimum, int64_t maximum, int64_t current);

// Writes the report's fields into the block (bytes 17 and 40 keep their values) and into `ext`.
void packStatusReport(const korvel_StatusReport& report, CameraStatus& status, ExtendedStatus& ext);

// The 16-bit switch word at bytes 30–31.
uint16_t switchWord(const CameraStatus& status);

} // namespace korvel
