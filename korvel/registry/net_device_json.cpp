/*
 * Turns one JSON text from a camera's TXT strings into fields of a NetDeviceRecord.
 * applyNetDeviceJson parses the leading JSON value, picks one key group by which lead key is
 * present, and hands each key to a typed reader. A reader writes a field only when its key exists
 * with the expected type, so absent or mistyped keys leave earlier values in place. Name fields
 * also pass through hexDecodedName.
 */
#include "korvel/registry/net_device_json.h"

#include <limits>
#include <nlohmann/json.hpp>

#include "korvel/base/ascii.h"

namespace korvel {
namespace {

using nlohmann::json;

// json::parse insists that the text ends after the value; the library's own tree builder behind a
// non-strict SAX parse accepts trailing text, and with exceptions off a syntax error just returns false.
bool parseLeadingJson(std::string_view text, json& value) {
    // The false here stops the builder from throwing on a parse error.
    nlohmann::detail::json_sax_dom_parser<json> builder(value, false);
    return json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json, false) &&
           !builder.is_errored();
}

bool readString(const json& object, const char* key, std::string& out) {
    const auto it = object.find(key);
    // Leaves out unchanged when the key is missing or not a string, so the field keeps what an
    // earlier text set.
    if (it == object.end() || !it->is_string()) return false;
    out = it->get_ref<const json::string_t&>();
    return true;
}

// Only a value read from this text is decoded: one decoded by an earlier text stays as it is.
void readName(const json& object, const char* key, std::string& out) {
    if (readString(object, key, out)) out = hexDecodedName(std::move(out));
}

void readInt(const json& object, const char* key, int& out) {
    const auto it = object.find(key);
    if (it == object.end()) return;
    // Unsigned is tested first because the library also reports unsigned numbers as integers; a
    // value above INT_MAX, such as 3000000000, is dropped rather than wrapped.
    if (it->is_number_unsigned()) {
        const auto v = it->get<json::number_unsigned_t>();
        if (v <= static_cast<json::number_unsigned_t>(std::numeric_limits<int>::max()))
            out = static_cast<int>(v);
    } else if (it->is_number_integer()) {
        const auto v = it->get<json::number_integer_t>();
        if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
            out = static_cast<int>(v);
    }
}

void readBool(const json& object, const char* key, bool& out) {
    const auto it = object.find(key);
    if (it != object.end() && it->is_boolean()) out = it->get<bool>();
}

bool hasString(const json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string();
}

bool hasInteger(const json& object, const char* key) {
    const auto it = object.find(key);
    // is_number_integer also holds for unsigned numbers, so "device_type": 5 counts but 5.0 does
    // not.
    return it != object.end() && it->is_number_integer();
}

} // namespace

void applyNetDeviceJson(std::string_view text, NetDeviceRecord& r) {
    json object;
    // A parse failure or a top-level array, string or number leaves the record untouched.
    if (!parseLeadingJson(text, object) || !object.is_object()) return;
    // The groups exclude each other: an object with both "wifi_mac" and "device_name" only updates
    // the Wi-Fi fields, and the other fields keep what earlier texts wrote.
    if (hasString(object, "wifi_mac")) {
        readString(object, "wifi_mac", r.wifiMac);
        readString(object, "wifi_mode", r.wifiMode);
        readString(object, "wired_ip", r.wiredIp);
        readString(object, "wireless_ip", r.wirelessIp);
        readName(object, "ssid", r.ssid);
        readInt(object, "conn_app", r.connApp);
        readInt(object, "conn_monitor", r.connMonitor);
    } else if (hasString(object, "device_name")) {
        readName(object, "device_name", r.deviceName);
        readString(object, "ble_mac", r.bleMac);
        readInt(object, "battery_level", r.batteryLevel);
        readBool(object, "swivel", r.swivel);
        readBool(object, "pop_up", r.popUp);
        readBool(object, "charging", r.charging);
    } else if (hasInteger(object, "device_type")) {
        readInt(object, "device_type", r.deviceType);
        readInt(object, "device_flags", r.deviceFlags);
        readInt(object, "product_type", r.productType);
        readInt(object, "product_flags", r.productFlags);
    }
}

std::string hexDecodedName(std::string value) {
    const size_t bytes = value.size() / 2;
    // Checks the length first: 300 digits give 150 bytes and 1 digit gives 0 bytes, so both are
    // returned unchanged.
    if (value.size() >= 256 || bytes < 1 || bytes > 127) return value;
    std::string decoded(bytes, '\0');
    // Every character, including an odd last one, must be a hex digit; a single non-digit returns
    // the input unchanged.
    for (size_t i = 0; i < value.size(); ++i) {
        const int digit = asciiHexValue(value[i]);
        if (digit < 0) return value;
        // Each byte is built high nibble first: for "4f", decoded[0] becomes 4 and then (4 << 4) |
        // 15 = 0x4F. With 3 digits, bytes is 1 and index 2 maps to byte 1, so that last digit is
        // skipped.
        if (i / 2 < bytes) decoded[i / 2] = static_cast<char>((decoded[i / 2] << 4) | digit);
    }
    return decoded;
}

} // namespace korvel
