#pragma once
// USB vendor and product ids as device paths carry them ("...VID_3564&PID_FEF6..."), and our cameras'
// vendors.
#include <string>
#include <string_view>

namespace korvel {

struct UsbIds {
    int vendorId = 0;
    int productId = 0;
};

inline constexpr int kCameraVendorIds[] = {0x3564, 0x6E30};

// The device path as 8-bit upper-case text for the id search; characters outside ASCII become '?'.
std::string upperAsciiPath(std::wstring_view devicePath);

// The hexadecimal number right after the first `marker` in `text`, read up to the first character that is
// not a hexadecimal digit. A missing marker, no digits, or a value beyond an int give 0.
int hexNumberAfter(std::string_view text, std::string_view marker);

// Vendor and product id after the first "VID_" and "PID_" of the upper-cased path.
UsbIds parseUsbIds(std::wstring_view devicePath);

// Vendor 0x3564 or 0x6E30.
bool isCameraVendor(int vendorId);

} // namespace korvel
