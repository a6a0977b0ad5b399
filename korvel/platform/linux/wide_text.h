#pragma once
// The seam speaks wide strings; sysfs and device nodes speak UTF-8.
#include <string>
#include <string_view>

namespace korvel::platform::linux_backend {

// Malformed sequences become U+FFFD so that a device's odd string cannot break a listing.
std::wstring utf8ToWide(std::string_view text);
std::string wideToUtf8(std::wstring_view text);

} // namespace korvel::platform::linux_backend
