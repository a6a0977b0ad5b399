/*
 * Builds the JSON that describes a camera's identity from the Device accessors. cameraRow gives
 * the short set of fields, and cameraRecord starts from that row and adds the rest. Empty accessor
 * strings become JSON null through orNull. Network-only fields appear only for cameras on the
 * network link. Other cameras get their wide system strings converted to UTF-8 by narrow.
 */
#include "korvelctl/camera_info.h"

#include <cstdio>

#include <korvel/korvel.h>

#include "korvelctl/camera_action.h"

namespace korvelctl {
namespace {

// An empty text becomes null, so a missing value reads as null rather than "".
Json orNull(const std::string& text) {
    return text.empty() ? Json(nullptr) : Json(text);
}

// A network camera has an address; USB and MTP cameras do not.
Json ipOf(const Device& device) {
    // For a camera on any other link the address is null, whatever devIp returns.
    return device.devMode() == Device::DevModeNet ? orNull(device.devIp()) : Json(nullptr);
}

} // namespace

// Encodes one wchar_t at a time as one code point. With a 16-bit wchar_t, surrogate pairs are not
// joined; each half becomes U+FFFD.
std::string narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t wc : text) {
        auto c = static_cast<uint32_t>(wc);
        // Values past U+10FFFF and surrogate values are replaced by U+FFFD before encoding. For
        // example, U+00E9 (233) takes the two-byte branch: 0xC0|3 gives 0xC3, and 0x80|0x29 gives
        // 0xA9.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string uuidText(const Device& device) {
    std::string text;
    char pair[3];
    // Each byte becomes two upper-case hex digits, so 0x0A gives "0A". The three-byte pair leaves
    // room for the terminating null that snprintf writes.
    for (unsigned char byte : device.uuid()) {
        std::snprintf(pair, sizeof pair, "%02X", byte);
        text += pair;
    }
    return text;
}

Json cameraRow(const Device& device) {
    return Json{
        {"link", linkName(device)},       {"serial", device.devSn()},        {"name", device.devName()},
        {"model", device.devModelCode()}, {"firmware", device.devVersion()}, {"ip", ipOf(device)},
    };
}

Json cameraRecord(const Device& device) {
    // The info struct is fetched once, and its fields feed the text entries below.
    const Device::DevInfo info = device.devInfo();
    Json record = cameraRow(device);
    record["product type"] = static_cast<int>(device.productType());
    record["product"] = orNull(info.productName);
    record["platform"] = orNull(info.platform);
    record["firmware type"] = orNull(info.firmwareType);
    record["build type"] = orNull(info.buildType);
    record["info version"] = orNull(info.infoVersion);
    record["soc version"] = static_cast<int>(device.socVer());
    // Any system type other than upgrade or main is reported as "unknown".
    record["system"] = device.devSysType() == Device::DevSysTypeUpgrade ? "upgrade"
                       : device.devSysType() == Device::DevSysTypeMain  ? "main"
                                                                        : "unknown";
    record["4k"] = device.is4K();
    record["uuid"] = uuidText(device);
    // Network cameras get addresses and radio details. Other cameras get their video path,
    // friendly name and audio name instead.
    if (device.devMode() == Device::DevModeNet) {
        record["wired ip"] = device.devWiredIp();
        record["wireless ip"] = device.devWirelessIp();
        record["wifi mode"] = device.devWifiMode();
        record["wifi mac"] = device.devWifiMac();
        record["wifi ssid"] = orNull(device.devWifiSsid());
        record["ble mac"] = orNull(device.devBleMac());
    } else {
        record["device path"] = narrow(device.videoDevPath());
        record["friendly name"] = narrow(device.videoFriendlyName());
        // The wide name is narrowed before orNull, so an empty audio name becomes null.
        record["audio device"] = orNull(narrow(device.audioFriendlyName()));
    }
    return record;
}

} // namespace korvelctl
