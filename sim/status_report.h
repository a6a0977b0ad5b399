#pragma once
// The status report a camera sends on the network and MTP links (logical set 1, id 120), written field by
// field from its wire numbers. Only the fields the host interprets are set; everything else is left out,
// which a proto3 reader takes as zero.
#include <array>
#include <cstdint>
#include <vector>

namespace camsim {

struct StorageEntry {
    uint64_t totalBytes = 0;
    uint64_t freeBytes = 0;
};

struct StatusReport {
    std::array<bool, 17> switches{}; // field 2.1, entry k is field k + 1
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
