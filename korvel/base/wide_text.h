#pragma once
// Wide device names and paths from the platform turned into 8-bit text for logs and comparisons.
#include <string>

namespace korvel {

// UTF-8 form of a wide string; code points that are not valid become '?'.
std::string toNarrow(const std::wstring& wide);

} // namespace korvel
