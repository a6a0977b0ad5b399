#pragma once
// Small text conversions shared by the subsystems.
#include <cstddef>
#include <string>
#include <string_view>

namespace korvel {

// The text with a–z turned into A–Z; other bytes unchanged.
std::string toUpperAscii(std::string_view text);
// Upper-case hexadecimal digits, two per byte, in order.
std::string hexUpper(const unsigned char* data, size_t len);

} // namespace korvel
