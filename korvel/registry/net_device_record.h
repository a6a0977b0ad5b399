#pragma once
// What one camera announces about itself in its mDNS TXT strings, and the scan's collection of such records.
#include <string>
#include <vector>

namespace korvel {

struct NetDeviceRecord {
    std::string wifiMac;
    std::string wifiMode; // "ap" or "station" mean something
    std::string wirelessIp;
    std::string wiredIp;
    std::string sourceIp; // the answer's source address when it is one of the two above
    std::string ssid;
    int connApp = 0;
    int connMonitor = 0;
    std::string deviceName;
    std::string bleMac; // the record's identity
    bool swivel = false;
    bool popUp = false;
    int batteryLevel = 0;
    bool charging = false;
    int deviceType = 0;
    int deviceFlags = 0;
    int productType = 0;
    int productFlags = 0;

    bool operator==(const NetDeviceRecord&) const = default;
};

// One record per BLE MAC (exact comparison): a later record replaces the earlier one whole.
void storeNetDeviceRecord(std::vector<NetDeviceRecord>& records, NetDeviceRecord record);

// The record's lines in the log before the camera is queued for adding.
void logNetDeviceRecord(const NetDeviceRecord& record);

} // namespace korvel
