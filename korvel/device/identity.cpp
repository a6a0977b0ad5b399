/*
 * Turns the camera's identity answers into text and rules. It formats versions and UUIDs, parses
 * the device-information record, and picks the serial number and system type. It also compares
 * versions. parseDevInfo fills a DevInfo from the raw answer. The serial helpers then choose
 * between the reported serial number, the information text and the UUID text. versionNumber packs
 * dotted versions into integers so that upgradeNeeded can compare them.
 */
#include "korvel/device/identity.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "korvel/base/bytes.h"
#include "korvel/base/text.h"
#include "korvel/device/product_table.h"
#include "korvel/log/log.h"

namespace korvel {

namespace {

constexpr size_t kDevInfoMinSize = 32; // indexes, version and the 24 information bytes
constexpr size_t kInfoTextSerialStart = 34;

// Accepts indexes from `first` up to the table size. For the product table with first 2, indexes 0
// and 1 are rejected just like indexes past the end.
template <size_t N>
bool pick(const std::array<const char*, N>& table, int index, int first, std::string& out) {
    if (index < first || index >= static_cast<int>(N)) return false;
    out = table[static_cast<size_t>(index)];
    return true;
}

} // namespace

std::string versionText(uint32_t version) {
    char text[20];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", version >> 24, (version >> 16) & 0xFF,
                  (version >> 8) & 0xFF, version & 0xFF);
    return text;
}

std::string uuidText(const Uuid& uuid) {
    return hexUpper(uuid.data(), uuid.size());
}

bool isZeroUuid(const Uuid& uuid) {
    return std::all_of(uuid.begin(), uuid.end(), [](unsigned char b) { return b == 0; });
}

bool parseDevInfo(const uint8_t* payload, size_t len, Device::DevInfo& info) {
    // The record is cleared before any check, and the parsed copy replaces it only at the end.
    // Every failing path therefore leaves an empty record.
    info = Device::DevInfo{};
    if (payload == nullptr || len < kDevInfoMinSize) {
        KLOGE("dev info length error, received length is %zu", len);
        return false;
    }
    Device::DevInfo parsed;
    const int product = payload[0], firmware = payload[1], platform = payload[2], build = payload[3];
    if (!pick(kProductNames, product, 2, parsed.productName) ||
        !pick(kFirmwareTypes, firmware, 0, parsed.firmwareType) ||
        !pick(kPlatforms, platform, 2, parsed.platform) || !pick(kBuildTypes, build, 0, parsed.buildType)) {
        KLOGE("error response: Product type = %d, Firmware type = %d, Platform type = %d, Device type = %d",
              product, firmware, platform, build);
        return false;
    }
    parsed.infoVersion = versionText(getLe32(payload + 4));
    // The 24 information bytes become 48 hex digits, so serialFromInfoText's start at 34 leaves
    // their last 14 digits.
    parsed.infoText = hexUpper(payload + 8, 24);
    if (len > 32) parsed.sysTypeByte = payload[32];
    if (len > 33) parsed.socVersion = payload[33];
    info = std::move(parsed);
    return true;
}

std::string serialFromInfoText(const std::string& infoText) {
    return infoText.size() > kInfoTextSerialStart ? infoText.substr(kInfoTextSerialStart) : std::string();
}

std::string identitySerial(const Device::DevInfo& info, const std::string& uuidHex) {
    if (!info.serialNumber.empty()) return toUpperAscii(info.serialNumber);
    // A 48-digit UUID text without its first ten digits leaves 38 digits. Text of ten digits or
    // fewer gives an empty serial.
    return uuidHex.size() > 10 ? uuidHex.substr(10) : std::string();
}

void markSerialWithLink(std::string& serial, int productType, int devMode) {
    // Only the first character is replaced. Other link modes leave the serial unchanged.
    if (productType != ZelvixKiteAir || serial.empty()) return;
    if (devMode == Device::DevModeNet)
        serial[0] = 'B';
    else if (devMode == Device::DevModeMtp)
        serial[0] = 'C';
}

Device::DevSysType devSysTypeFor(int sysTypeByte, int devMode) {
    if (sysTypeByte == Device::DevSysTypeMain || sysTypeByte == Device::DevSysTypeUpgrade)
        return static_cast<Device::DevSysType>(sysTypeByte);
    // A byte that is neither main nor upgrade is trusted only on the UVC link, where it counts as
    // main. Everywhere else it is unknown.
    return devMode == Device::DevModeUvc ? Device::DevSysTypeMain : Device::DevSysTypeUnknown;
}

uint64_t versionNumber(std::string_view text) {
    uint64_t value = 0;
    size_t start = 0;
    while (true) {
        const size_t dot = text.find('.', start);
        const std::string_view part =
            text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
        uint64_t number = 0;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), number);
        // Any empty or non-numeric part fails the whole text. For example, "1..2", "1.a" and ""
        // all give 0.
        if (part.empty() || error != std::errc() || end != part.data() + part.size()) return 0;
        value = value * 256 + number;
        if (dot == std::string_view::npos) return value;
        start = dot + 1;
    }
}

int upgradeNeeded(const std::string& currentVersion, const std::string& newVersion) {
    if (newVersion.empty()) return 2;
    return versionNumber(currentVersion) < versionNumber(newVersion) ? 1 : 0;
}

} // namespace korvel
