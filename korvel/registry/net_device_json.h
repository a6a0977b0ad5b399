#pragma once
// Fills a camera record from one JSON text of its TXT strings.
#include <string>
#include <string_view>

#include "korvel/registry/net_device_record.h"

namespace korvel {

// Reads exactly one key group, chosen by the first lead key present with the right type: "wifi_mac" (string),
// "device_name" (string) or "device_type" (integer). Text that is not a JSON object leaves the record as it
// was; text after the object is ignored. Keys of the wrong type, and integers outside int, are skipped.
void applyNetDeviceJson(std::string_view text, NetDeviceRecord& record);

// Cameras hex-encode names so that any bytes survive the TXT string: a value made only of hexadecimal digits
// is decoded two digits per byte (an odd last digit is ignored) when that gives 1 to 127 bytes; anything
// else, including a value of 256 or more digits, is returned unchanged.
std::string hexDecodedName(std::string value);

} // namespace korvel
