/*
 * Reads USB vendor and product ids out of a wide device path. The path is upper-cased to ASCII,
 * then the hexadecimal digits after "VID_" and "PID_" are parsed. A vendor id can also be checked
 * against the camera vendor list.
 */
#include "korvel/base/usb_ids.h"

#include <climits>
#include <cstdint>

#include "korvel/base/ascii.h"

namespace korvel {
std::string upperAsciiPath(std::wstring_view devicePath) {
    std::string out;
    out.reserve(devicePath.size());
    for (const wchar_t c : devicePath) {
        // Writing one byte per wide character keeps positions aligned with the path. Upper-casing
        // makes the marker search match "vid_" as well.
        if (static_cast<uint32_t>(c) > 0x7F)
            out.push_back('?');
        else if (c >= L'a' && c <= L'z')
            out.push_back(static_cast<char>(c - L'a' + 'A'));
        else
            out.push_back(static_cast<char>(c));
    }
    return out;
}

int hexNumberAfter(std::string_view text, std::string_view marker) {
    const size_t at = text.find(marker);
    if (at == std::string_view::npos) return 0;
    long long value = 0;
    for (size_t i = at + marker.size(); i < text.size(); ++i) {
        const int digit = asciiHexValue(text[i]);
        // A negative value from asciiHexValue ends the number.
        if (digit < 0) break;
        value = value * 16 + digit;
        // The check runs after each digit, so value never grows far past INT_MAX. Example:
        // "VID_3564&" gives 0x3564 = 13668, while eight F digits give 0.
        if (value > INT_MAX) return 0;
    }
    return static_cast<int>(value);
}

UsbIds parseUsbIds(std::wstring_view devicePath) {
    const std::string upper = upperAsciiPath(devicePath);
    return UsbIds{hexNumberAfter(upper, "VID_"), hexNumberAfter(upper, "PID_")};
}

bool isCameraVendor(int vendorId) {
    for (const int vendor : kCameraVendorIds) {
        if (vendor == vendorId) return true;
    }
    return false;
}

} // namespace korvel
