#pragma once
// What korvelctl shows of a camera's identity: one row of `list`, the whole record of `info`.
#include <string>

#include "korvelctl/output.h"

class Device;

namespace korvelctl {

// UTF-8 text of a wide system string (device paths and friendly names).
std::string narrow(const std::wstring& text);
// The 24 UUID bytes as 48 upper-case hexadecimal digits.
std::string uuidText(const Device& device);

// link, serial, name, model, firmware, ip.
Json cameraRow(const Device& device);
// Everything the identity accessors know.
Json cameraRecord(const Device& device);

} // namespace korvelctl
