#pragma once
// The status-change codes: what changed between the previous and the new status, as the application's event
// codes in delivery order.
#include <vector>

#include "korvel/Device.h"
#include "korvel/device/status_packing.h"

namespace korvel {

// Codes from the status block: switch-word bits (bytes 30–31), then the flagged state (byte 29).
std::vector<int> statusChangeCodes(const CameraStatus& before, const CameraStatus& after);
// Codes from the extended status: state byte, storage percentages, mode value.
std::vector<int> extendedChangeCodes(const ExtendedStatus& before, const ExtendedStatus& after);

} // namespace korvel
