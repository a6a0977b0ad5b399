#pragma once
// What a scan writes into cameras it already knows: the network camera's own details and those of the same
// camera's USB connection. Both run under the device-list lock while the devices' own threads run.
#include "korvel/Device.h"
#include "korvel/registry/net_device_record.h"

namespace korvel {

// Event sent to the application when a known camera announces a new name.
inline constexpr int kDevNameChangedEvent = 3003;

// New name (with the name-changed event) and the record's DeviceId details.
void refreshNetDevice(Device& device, const NetDeviceRecord& record);

// The USB connection's Wi-Fi mode, MAC, addresses, SSID, name and BLE MAC as the record reports them.
void refreshUsbTwin(Device& device, const NetDeviceRecord& record);

} // namespace korvel
