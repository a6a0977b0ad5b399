/*
 * Holds the stateless checks a scan applies to records: white-list matching, address presence, the
 * USB twin's serial and MAC text parsing.
 */
#include "korvel/registry/net_scan_rules.h"

#include <algorithm>
#include <cstdio>

#include "korvel/base/ascii.h"

namespace korvel {

bool whiteListAdmits(const std::list<std::string>& whiteList, const std::string& bleMac) {
    return whiteList.empty() ||
           std::any_of(whiteList.begin(), whiteList.end(),
                       [&](const std::string& entry) { return asciiEqualsIgnoreCase(entry, bleMac); });
}

bool recordHasAddress(const NetDeviceRecord& record) {
    return !record.wirelessIp.empty() || !record.wiredIp.empty();
}

std::string usbTwinSerial(const std::string& networkSerial) {
    // The check keeps serial[0] from being written on empty input; for example, "N123" becomes
    // "R123".
    if (networkSerial.empty()) return {};
    std::string serial = networkSerial;
    serial[0] = 'R';
    return serial;
}

bool parseMacText(const std::string& text, std::array<uint8_t, 6>& mac) {
    std::array<uint8_t, 6> parsed{};
    // %02hhx reads up to two hex digits into each byte, and sscanf returns how many fields
    // matched, so text with fewer than six groups fails.
    if (std::sscanf(text.c_str(), "%02hhx:%02hhx:%02hhx:%02hhx:%02hhx:%02hhx", &parsed[0], &parsed[1],
                    &parsed[2], &parsed[3], &parsed[4], &parsed[5]) != 6) {
        mac = {};
        return false;
    }
    mac = parsed;
    return true;
}

} // namespace korvel
