#pragma once
// Which system devices are our cameras: by friendly name, or by the USB ids in the device path.
#include <string_view>

#include "korvel/base/usb_ids.h"

namespace korvel {

// The name rule: longer than 5 characters and containing "ZELVIX" (exact case).
bool nameRuleAccepts(std::wstring_view friendlyName);
// The id rule: a camera vendor and a product id from 0xFEF0 to 0xFEFA.
bool usbIdsAccepted(const UsbIds& ids);

} // namespace korvel
