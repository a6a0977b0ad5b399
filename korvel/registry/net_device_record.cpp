/*
 * Keeps a scan's record list to one entry per BLE MAC and writes a record's fields to the debug
 * log.
 */
#include "korvel/registry/net_device_record.h"

#include <algorithm>

#include "korvel/log/log.h"

namespace korvel {

void storeNetDeviceRecord(std::vector<NetDeviceRecord>& records, NetDeviceRecord record) {
    // The search is linear and compares exactly, so MACs that differ only in letter case give two
    // entries, unlike the case-insensitive findNet lookup.
    const auto same = std::find_if(records.begin(), records.end(),
                                   [&](const NetDeviceRecord& r) { return r.bleMac == record.bleMac; });
    // Replacement is whole: fields that the new record leaves at their defaults overwrite the old
    // values.
    if (same != records.end())
        *same = std::move(record);
    else
        records.push_back(std::move(record));
}

void logNetDeviceRecord(const NetDeviceRecord& r) {
    // The separator marks where each record's block starts. deviceType, deviceFlags, productType
    // and productFlags are not logged.
    KLOGD("-----------------------------");
    KLOGD("device_name = %s", r.deviceName.c_str());
    KLOGD("wifi_mac = %s", r.wifiMac.c_str());
    KLOGD("wifi_mode = %s", r.wifiMode.c_str());
    KLOGD("ip_wireless = %s", r.wirelessIp.c_str());
    KLOGD("ip_wired = %s", r.wiredIp.c_str());
    KLOGD("ip_from = %s", r.sourceIp.c_str());
    KLOGD("ssid = %s", r.ssid.c_str());
    KLOGD("conn_app = %d", r.connApp);
    KLOGD("conn_minotor = %d", r.connMonitor);
    KLOGD("ble_mac = %s", r.bleMac.c_str());
    KLOGD("battery_level = %d", r.batteryLevel);
    KLOGD("swivel = %d", r.swivel);
    KLOGD("pop_up = %d", r.popUp);
    KLOGD("charging = %d", r.charging);
}

} // namespace korvel
