/*
 * Turns a decoded status report into the device's CameraStatus block and ExtendedStatus values.
 * packStatusReport runs packBlock and then packExtended. packBlock clears the block, keeping only
 * the two bytes other messages own, and writes each field whose has_ flags are set. packExtended
 * resets the extended values and then copies the network, storage, tracking and time fields. A
 * missing message leaves its values at zero, and statusChangeCodes later compares these results
 * across reports.
 */
#include "korvel/device/status_packing.h"

#include <algorithm>
#include <cstring>

#include "korvel/base/bytes.h"

namespace korvel {

namespace {

// A present address copies all N octets; an absent one is written as zeros.
template <size_t N> void copyOctets(std::array<uint8_t, N>& out, bool present, const pb_byte_t (&octets)[N]) {
    if (present)
        std::memcpy(out.data(), octets, N);
    else
        out.fill(0);
}

uint8_t storagePercent(const korvel_StorageList& list, bool present, size_t index) {
    if (!present || index >= list.entries_count) return 0;
    const korvel_Storage& entry = list.entries[index];
    // A zero total or free space of at least the total gives 0, avoiding division by zero and the
    // unsigned subtraction wrapping. Example: total 200 and free 50 give 150 × 100 / 200 = 75; the
    // cast truncates, so 99.9 becomes 99.
    if (entry.total_bytes == 0 || entry.free_bytes >= entry.total_bytes) return 0;
    const double used = static_cast<double>(entry.total_bytes - entry.free_bytes);
    return static_cast<uint8_t>(used * 100.0 / static_cast<double>(entry.total_bytes));
}

uint16_t packSwitches(const korvel_StatusReport& r) {
    uint16_t word = 0;
    if (r.has_system && r.system.has_switches) {
        const korvel_Switches& s = r.system.switches;
        // Bits 4 and 5 are left false here so that the anti-flicker value can fill them below;
        // switches 5 and 6 are not read.
        const bool bits[16] = {s.s1, s.s2,  s.s3,  s.s4,  false, false, s.s7,  s.s8,
                               s.s9, s.s10, s.s11, s.s12, s.s13, s.s14, s.s15, s.s16};
        for (int k = 0; k < 16; ++k) {
            if (bits[k]) word = static_cast<uint16_t>(word | (1u << k));
        }
    }
    if (r.has_settings && r.settings.has_anti_flicker)
        word = static_cast<uint16_t>(word | ((r.settings.anti_flicker.value & 3u) << 4));
    return word;
}

void packBlock(const korvel_StatusReport& r, CameraStatus& status) {
    // Saved before the memset and restored after it, because the live-stream report and the AI
    // status message own these bytes.
    const uint8_t liveStreamClass = status.data[status_byte::kLiveStreamClass];
    const uint8_t aiModeClass = status.data[status_byte::kAiModeClass];
    std::memset(status.data, 0, sizeof status.data);
    // Set for every decoded report, even one with no other fields.
    status.data[status_byte::kReported] = status_byte::kReportedValue;
    status.data[status_byte::kLiveStreamClass] = liveStreamClass;
    status.data[status_byte::kAiModeClass] = aiModeClass;

    if (r.has_settings && r.settings.has_zoom) {
        const korvel_RangePosition& zoom = r.settings.zoom;
        // A position outside the reported range still fits the byte as 0 or 100.
        status.data[status_byte::kZoomPercent] =
            static_cast<uint8_t>(std::clamp(rangePercent(zoom.minimum, zoom.maximum, zoom.current), 0, 100));
    }
    if (r.has_system && r.system.has_modules && r.system.modules.has_resources)
        status.data[status_byte::kResources] = static_cast<uint8_t>(r.system.modules.resources.value);
    if (r.has_system && r.system.has_flagged_state) {
        const korvel_FlaggedState& fs = r.system.flagged_state;
        status.data[status_byte::kFlaggedState] =
            static_cast<uint8_t>((fs.state & 0x7F) | (fs.flag ? 0x80 : 0));
    }
    // Always written; with no switches and no anti-flicker the word is 0.
    putLe16(status.data + status_byte::kSwitchWord, packSwitches(r));
    if (r.has_events && r.events.event_pending) status.data[status_byte::kEventPending] = 1;
}

void packExtended(const korvel_StatusReport& r, ExtendedStatus& ext) {
    // Resetting first makes the fields of absent messages zero, not the previous report's values.
    ext = ExtendedStatus{};
    const bool hasNetwork = r.has_system && r.system.has_network;
    const korvel_Network& net = r.system.network;
    if (hasNetwork && net.has_wireless) {
        const korvel_WirelessNetwork& w = net.wireless;
        ext.wifiMode = static_cast<uint8_t>(w.mode);
        copyOctets(ext.stationIp, w.has_station && w.station.has_ip, w.station.ip.octets);
        copyOctets(ext.stationMac, w.has_station && w.station.has_mac, w.station.mac.octets);
        copyOctets(ext.apIp, w.has_ap && w.ap.has_ip, w.ap.ip.octets);
        copyOctets(ext.apMac, w.has_ap && w.ap.has_mac, w.ap.mac.octets);
    }
    if (hasNetwork && net.has_wired)
        copyOctets(ext.wiredIp, net.wired.has_iface && net.wired.iface.has_ip, net.wired.iface.ip.octets);
    if (hasNetwork && net.has_record) {
        ext.recording = net.record.active;
        ext.recordStatus = net.record.status;
        ext.recordDuration = net.record.duration;
    }
    if (hasNetwork && net.has_kcp_connections) ext.kcpConnectedCount = net.kcp_connections.value;
    if (hasNetwork) ext.stateByte = static_cast<uint8_t>(net.state);
    // Only the first two storage entries are used; an entry that is missing gives 0.
    for (size_t i = 0; i < ext.storagePercent.size(); ++i)
        ext.storagePercent[i] = storagePercent(r.storage, r.has_storage, i);
    if (r.has_tracking) ext.modeValue = r.tracking.mode;
    if (r.has_time) {
        ext.clockSeconds = r.time.seconds;
        ext.clockMicroseconds = r.time.microseconds;
        ext.clockUtcOffsetHours = r.time.utc_offset_hours;
    }
}

} // namespace

int rangePercent(int64_t minimum, int64_t maximum, int64_t current) {
    // Empty range: the current value is clamped, so 150 gives 100 and -5 gives 0.
    if (maximum == minimum) return static_cast<int>(std::clamp<int64_t>(current, 0, 100));
    // Integer division truncates: minimum 0, maximum 300 and current 100 give 33. A current value
    // below the minimum gives a negative result.
    return static_cast<int>((current - minimum) * 100 / (maximum - minimum));
}

void packStatusReport(const korvel_StatusReport& report, CameraStatus& status, ExtendedStatus& ext) {
    packBlock(report, status);
    packExtended(report, ext);
}

uint16_t switchWord(const CameraStatus& status) {
    // Little-endian: byte 30 is the low half of the word and byte 31 the high half.
    return getLe16(status.data + status_byte::kSwitchWord);
}

} // namespace korvel
