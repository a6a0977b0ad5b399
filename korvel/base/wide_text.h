#pragma once
// The platform seam speaks wide strings; sysfs, device nodes and log lines speak UTF-8.
#include <string>
#include <string_view>

namespace korvel {

// Malformed sequences become U+FFFD so that a device's odd string cannot break a listing.
std::wstring utf8ToWide(std::string_view text);
std::string wideToUtf8(std::wstring_view text);

} // namespace korvel
