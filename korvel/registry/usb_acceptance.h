#pragma once
// Which system devices are our cameras: by friendly name, or by the USB ids in the device path.
#include <string>
#include <string_view>

namespace korvel {

struct UsbIds {
    int vendorId = 0;
    int productId = 0;
};

// The device path as 8-bit upper-case text for the id search; characters outside ASCII become '?'.
std::string upperAsciiPath(std::wstring_view devicePath);

// The hexadecimal number right after the first `marker` in `text`, read up to the first character that is
// not a hexadecimal digit. A missing marker, no digits, or a value beyond an int give 0.
int hexNumberAfter(std::string_view text, std::string_view marker);

// Vendor and product id from the first "VID_" and "PID_" of the upper-cased path.
UsbIds parseUsbIds(std::wstring_view devicePath);

// The name rule: longer than 5 characters and containing "ZELVIX" (exact case).
bool nameRuleAccepts(std::wstring_view friendlyName);
// Vendor 0x3564 or 0x6E30.
bool isCameraVendor(int vendorId);
// The id rule: a camera vendor and a product id from 0xFEF0 to 0xFEFA.
bool usbIdsAccepted(const UsbIds& ids);

} // namespace korvel
