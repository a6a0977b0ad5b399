/*
 * Builds and parses the device path strings that identify video nodes. makeDevicePath writes
 * either the USB form, with hex ids and the port, or the form with the parent name, then the /dev
 * node. parseDevicePath splits on '#' and accepts only those two shapes ending in
 * /dev/video<digits>. Because the parser demands the same fixed-width upper-case hex the builder
 * prints, a parsed path rebuilds to the same text.
 */
#include "korvel/platform/linux/device_path.h"

#include <charconv>
#include <cstdio>
#include <string_view>
#include <vector>

#include "korvel/base/wide_text.h"

namespace korvel::platform::linux_backend {

namespace {

constexpr std::string_view kPrefix = "\\\\?\\";
constexpr std::string_view kNodeDir = "/dev/";
constexpr std::string_view kNodeStem = "video";

// Always returns at least one part. Adjacent separators, or one at either end, yield empty parts:
// "a##b" gives "a", "", "b".
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t pos = text.find(separator); pos != std::string_view::npos;
         pos = text.find(separator, start)) {
        parts.push_back(text.substr(start, pos - start));
        start = pos + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

bool isNodeName(std::string_view node) {
    // The stem must be followed by at least one character, all of them digits. "video12" passes;
    // "video" and "video1a" don't.
    if (node.size() <= kNodeStem.size() || node.substr(0, kNodeStem.size()) != kNodeStem) return false;
    for (char c : node.substr(kNodeStem.size())) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

template <typename T> bool parseHexField(std::string_view text, std::string_view key, size_t digits, T& out) {
    // The field must be the key plus exactly digits upper-case hex digits. "VID_3564" yields
    // 0x3564, while "VID_3a64" and "VID_356" fail.
    if (text.size() != key.size() + digits || text.substr(0, key.size()) != key) return false;
    const char* first = text.data() + key.size();
    const char* last = text.data() + text.size();
    for (const char* p = first; p != last; ++p) {
        if (!((*p >= '0' && *p <= '9') || (*p >= 'A' && *p <= 'F'))) return false;
    }
    // from_chars must consume every digit. The fixed lengths used here (4 digits for 16-bit ids, 2
    // for the 8-bit interface number) keep the value within T.
    return std::from_chars(first, last, out, 16).ptr == last;
}

// "VID_3564&PID_FEF6&MI_00"
std::optional<UsbLocation> parseUsbIds(std::string_view ids) {
    const auto fields = split(ids, '&');
    UsbLocation usb;
    if (fields.size() != 3 || !parseHexField(fields[0], "VID_", 4, usb.vendorId) ||
        !parseHexField(fields[1], "PID_", 4, usb.productId) ||
        !parseHexField(fields[2], "MI_", 2, usb.interfaceNumber))
        return std::nullopt;
    return usb;
}

} // namespace

std::wstring makeDevicePath(const DevicePathParts& parts) {
    std::string path(kPrefix);
    if (parts.usb) {
        char ids[32];
        std::snprintf(ids, sizeof ids, "USB#VID_%04X&PID_%04X&MI_%02X#", parts.usb->vendorId,
                      parts.usb->productId, parts.usb->interfaceNumber);
        path += ids;
        path += parts.usb->port;
    } else {
        path += "V4L2#";
        path += parts.parentName;
    }
    path += '#';
    path += kNodeDir;
    path += parts.node;
    return utf8ToWide(path);
}

std::optional<DevicePathParts> parseDevicePath(const std::wstring& widePath) {
    const std::string path = wideToUtf8(widePath);
    std::string_view rest(path);
    if (rest.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
    rest.remove_prefix(kPrefix.size());
    const auto fields = split(rest, '#');
    // The node path is taken from the last field, so it is checked before the field count is
    // known.
    const std::string_view nodePath = fields.back();
    if (nodePath.substr(0, kNodeDir.size()) != kNodeDir || !isNodeName(nodePath.substr(kNodeDir.size())))
        return std::nullopt;
    DevicePathParts parts;
    parts.node = std::string(nodePath.substr(kNodeDir.size()));
    // The USB form has four fields: "USB", the id triple, a non-empty port, and the node.
    if (fields.size() == 4 && fields[0] == "USB") {
        parts.usb = parseUsbIds(fields[1]);
        if (!parts.usb || fields[2].empty()) return std::nullopt;
        parts.usb->port = std::string(fields[2]);
        return parts;
    }
    if (fields.size() == 3 && fields[0] == "V4L2" && !fields[1].empty()) {
        parts.parentName = std::string(fields[1]);
        return parts;
    }
    return std::nullopt;
}

} // namespace korvel::platform::linux_backend
