/*
 * Checks how applyNetDeviceJson fills a NetDeviceRecord from JSON texts and how hexDecodedName
 * treats names. Each object is read as one group picked by its leading key, wifi_mac before
 * device_name before device_type, and only that group's keys of the right type are stored. Later
 * texts overwrite just what they carry, text that is no object changes nothing, and names made
 * only of hex digits are stored decoded.
 */
#include <gtest/gtest.h>

#include "korvel/registry/net_device_json.h"

namespace korvel {
namespace {

// Applies the texts in order to one record, since the three groups arrive as separate texts.
NetDeviceRecord fromJson(std::initializer_list<const char*> texts) {
    NetDeviceRecord r;
    for (const char* t : texts)
        applyNetDeviceJson(t, r);
    return r;
}

// The ssid here and the device_name below are hex digits; the first test expects them stored
// decoded.
const char* kNetworkGroup =
    R"({"wifi_mac":"aa:bb:cc:dd:ee:ff","wifi_mode":"station","wired_ip":"10.0.0.5",)"
    R"("wireless_ip":"10.0.1.5","ssid":"4f6666696365","conn_app":2,"conn_monitor":1})";
const char* kDeviceGroup = R"({"device_name":"4b69746531","ble_mac":"11:22:33:44:55:66","battery_level":87,)"
                           R"("swivel":true,"pop_up":false,"charging":true})";
const char* kProductGroup = R"({"device_type":4,"device_flags":7,"product_type":1,"product_flags":-3})";

TEST(NetDeviceJson, ThreeStringsCombineIntoOneRecord) {
    NetDeviceRecord expected;
    expected.wifiMac = "aa:bb:cc:dd:ee:ff";
    expected.wifiMode = "station";
    expected.wiredIp = "10.0.0.5";
    expected.wirelessIp = "10.0.1.5";
    expected.ssid = "Office";
    expected.connApp = 2;
    expected.connMonitor = 1;
    expected.deviceName = "Kite1";
    expected.bleMac = "11:22:33:44:55:66";
    expected.batteryLevel = 87;
    expected.swivel = true;
    expected.charging = true;
    expected.deviceType = 4;
    expected.deviceFlags = 7;
    expected.productType = 1;
    expected.productFlags = -3;
    EXPECT_EQ(fromJson({kNetworkGroup, kDeviceGroup, kProductGroup}), expected);
}

// wifi_mac outranks the other leading keys, so device_name, ble_mac, battery_level, swivel and
// both types are all dropped.
TEST(NetDeviceJson, OneObjectWithAllKeysGivesOnlyTheWifiGroup) {
    const NetDeviceRecord r = fromJson({R"({"device_type":4,"product_type":1,"device_name":"cam",)"
                                        R"("ble_mac":"11:22","battery_level":50,"swivel":true,)"
                                        R"("wifi_mac":"aa:bb","wifi_mode":"ap","ssid":"net","conn_app":3})"});
    NetDeviceRecord expected;
    expected.wifiMac = "aa:bb";
    expected.wifiMode = "ap";
    expected.ssid = "net";
    expected.connApp = 3;
    EXPECT_EQ(r, expected);
}

// wifi_mac holds a number, so the device_name group is taken and device_type, a product key, stays
// 0.
TEST(NetDeviceJson, LeadKeyOfTheWrongTypeFallsThroughToTheNextGroup) {
    const NetDeviceRecord r = fromJson({R"({"wifi_mac":5,"device_name":"cam","device_type":4})"});
    EXPECT_EQ(r.wifiMac, "");
    EXPECT_EQ(r.deviceName, "cam");
    EXPECT_EQ(r.deviceType, 0);

    EXPECT_EQ(fromJson({R"({"wifi_mac":null,"device_name":[],"device_type":4})"}).deviceType, 4);
    EXPECT_EQ(fromJson({R"({"device_type":4.0})"}), NetDeviceRecord{}); // a float is no integer
    EXPECT_EQ(fromJson({R"({"device_type":"4"})"}), NetDeviceRecord{});
}

// swivel 1, pop_up "true", battery_level "9", device_flags 2.5 and product_type true are each
// skipped, while the other keys of the same groups are kept.
TEST(NetDeviceJson, KeysOfTheWrongTypeAreSkipped) {
    const NetDeviceRecord r = fromJson({R"({"device_name":"cam","ble_mac":7,"battery_level":"9",)"
                                        R"("swivel":1,"pop_up":"true","charging":true})",
                                        R"({"device_type":1,"device_flags":2.5,"product_type":true})"});
    NetDeviceRecord expected;
    expected.deviceName = "cam";
    expected.charging = true;
    expected.deviceType = 1;
    EXPECT_EQ(r, expected);
}

// device_type 1 picks the product group, so only product_type's range decides. INT_MIN is written
// as -2147483647 - 1 because 2147483648 is no int literal; one past either end, the largest 64-bit
// unsigned value and 1e3 all leave productType at 0.
TEST(NetDeviceJson, IntegersOutsideIntAreSkipped) {
    struct Case {
        const char* productType;
        int stored;
    };
    const Case cases[] = {
        {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1}, {"2147483648", 0},
        {"-2147483649", 0},         {"18446744073709551615", 0},      {"1e3", 0},
    };
    for (const Case& c : cases) {
        const std::string json = std::string(R"({"device_type":1,"product_type":)") + c.productType + "}";
        EXPECT_EQ(fromJson({json.c_str()}).productType, c.stored) << c.productType;
    }
}

// Each text starts from a copy of before, so any field touched by a partial parse would show in
// the comparison.
TEST(NetDeviceJson, TextThatIsNoObjectLeavesTheRecordAlone) {
    NetDeviceRecord before;
    before.deviceName = "kept";
    before.bleMac = "11:22";
    for (const char* text : {"", "[1,2]", "\"device_name\"", "42", "{\"device_name\":", "{device_name:1}",
                             "not json", "{\"device_name\":\"x\"", "\xff\xfe"}) {
        NetDeviceRecord r = before;
        applyNetDeviceJson(text, r);
        EXPECT_EQ(r, before) << text;
    }
}

// Reading stops after the first complete object, whatever follows it.
TEST(NetDeviceJson, TextAfterTheObjectIsIgnored) {
    EXPECT_EQ(fromJson({R"({"device_type":3} trailing {"device_type":9})"}).deviceType, 3);
    EXPECT_EQ(fromJson({"{\"device_type\":3}\x01garbage"}).deviceType, 3);
}

TEST(NetDeviceJson, LaterStringsOverwriteOnlyWhatTheyCarry) {
    // "cafe" would decode, but the second text replaces it with "Cam", whose m is no hex digit, so
    // it stays as written; ble_mac from the first text survives.
    const NetDeviceRecord r =
        fromJson({R"({"device_name":"cafe","ble_mac":"11:22"})", R"({"device_name":"Cam"})"});
    EXPECT_EQ(r.deviceName, "Cam");
    EXPECT_EQ(r.bleMac, "11:22");
    // A decoded name is not decoded again by a later string of another group.
    EXPECT_EQ(fromJson({R"({"device_name":"3132"})", R"({"device_type":1})"}).deviceName, "12");
}

// Decoding needs every character to be a hex digit, fewer than 256 of them and at least one
// resulting byte; a trailing odd digit is dropped, so 255 digits give 127 bytes, as 254 do.
TEST(NetDeviceJson, HexDecodingOfNames) {
    struct Case {
        std::string value;
        std::string stored;
    };
    const Case cases[] = {
        {"416c696365", "Alice"}, // ten digits, five letters
        {"cafe", "\xca\xfe"},    // hexadecimal by chance: decoded too
        {"CAFE", "\xca\xfe"},    // upper-case digits
        {"Alice", "Alice"},      // a character outside the digits
        {"caf", "\xca"},         // an odd last digit is ignored
        {"a", "a"},              // would decode to nothing
        {"", ""},
        {"41 42", "41 42"},
        {std::string(254, 'a'), std::string(127, '\xaa')},
        {std::string(255, 'a'), std::string(127, '\xaa')},
        {std::string(256, 'a'), std::string(256, 'a')}, // 256 digits or more stay as they are
        {std::string(300, 'b'), std::string(300, 'b')},
        {"00", std::string(1, '\0')},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hexDecodedName(c.value), c.stored) << c.value;
        EXPECT_EQ(fromJson({("{\"device_name\":\"" + c.value + "\"}").c_str()}).deviceName, c.stored);
        // An empty wifi_mac is still a string, so it picks the network group, where ssid is read.
        EXPECT_EQ(fromJson({("{\"wifi_mac\":\"\",\"ssid\":\"" + c.value + "\"}").c_str()}).ssid, c.stored);
    }
}

// Only names are decoded; MAC, mode and address values stay as text even when made of hex digits.
TEST(NetDeviceJson, OtherTextsAreNotHexDecoded) {
    const NetDeviceRecord r = fromJson({R"({"wifi_mac":"aabbccddeeff","wifi_mode":"abab","wired_ip":"1234"})",
                                        R"({"device_name":"x","ble_mac":"112233445566"})"});
    EXPECT_EQ(r.wifiMac, "aabbccddeeff");
    EXPECT_EQ(r.wifiMode, "abab");
    EXPECT_EQ(r.wiredIp, "1234");
    EXPECT_EQ(r.bleMac, "112233445566");
}

} // namespace
} // namespace korvel
