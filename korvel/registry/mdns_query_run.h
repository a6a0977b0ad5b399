#pragma once
// One mDNS query per scan: ask on every socket, then collect the cameras' answers for a few seconds.
#include <vector>

#include "korvel/registry/mdns_sockets.h"
#include "korvel/registry/net_device_record.h"

namespace korvel {

// The scan period is never taken below this for the listening budget.
inline constexpr int kMinMdnsScanPeriod = 3;

// Refreshes the socket table, sends the query from every socket to 224.0.0.251:5353, then reads answers:
// each wait lasts at most scanPeriod / 2 whole seconds, and reading stops after scanPeriod × 800 ms. Records
// go to `records` (one per BLE MAC). Returns 0, or -1 when there was no socket or another query was running.
int queryNetDeviceRecords(MdnsSocketTable& sockets, int scanPeriod, std::vector<NetDeviceRecord>& records);

} // namespace korvel
