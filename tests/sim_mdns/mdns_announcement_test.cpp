/*
 * Checks the mDNS announcement byte for byte: one authoritative response holding a single TXT
 * answer with three length-prefixed JSON strings (network, device, product). It also checks that
 * names are hex-encoded unless turned off, that a string over 255 bytes blocks encoding and makes
 * the responder refuse the identity change, and which incoming datagrams count as asking for the
 * service.
 */
#include <gtest/gtest.h>

#include "sim/mdns_responder.h"
#include "support/dns_bytes.h"

namespace camsim {
namespace {

using korvel::test::Bytes;
using korvel::test::cat;
using korvel::test::text;

// Expected answers and test queries use the same service name labels from the support helper, so
// they cannot drift apart.
const Bytes kServiceLabels = korvel::test::serviceLabels();

MdnsIdentity sampleIdentity() {
    MdnsIdentity id;
    id.deviceName = "Cam";
    id.bleMac = "11:22:33:44:55:66";
    id.wifiMac = "aa:bb:cc:dd:ee:ff";
    id.wifiMode = "station";
    id.wiredIp = "127.0.0.5";
    id.wirelessIp = "0.0.0.0";
    id.ssid = "Lab";
    id.batteryLevel = 90;
    id.swivel = true;
    id.deviceType = 2;
    id.productType = 1;
    return id;
}

// Keys appear in alphabetical order; names are hex digits ("Cam" = 43 61 6d, "Lab" = 4c 61 62).
const char* kNetwork = R"({"conn_app":0,"conn_monitor":0,"ssid":"4c6162","wifi_mac":"aa:bb:cc:dd:ee:ff",)"
                       R"("wifi_mode":"station","wired_ip":"127.0.0.5","wireless_ip":"0.0.0.0"})";
const char* kDevice = R"({"battery_level":90,"ble_mac":"11:22:33:44:55:66","charging":false,)"
                      R"("device_name":"43616d","pop_up":false,"swivel":true})";
const char* kProduct = R"({"device_flags":0,"device_type":2,"product_flags":0,"product_type":1})";

TEST(MdnsAnnouncement, ThreeJsonStringsInOneTxtRecordNamedAfterTheService) {
    const std::string network = kNetwork, device = kDevice, product = kProduct;
    // The TXT data length is the three strings plus one length byte for each, hence the 3. It is
    // written as two big-endian bytes.
    const size_t dataLength = 3 + network.size() + device.size() + product.size();
    const Bytes expected = cat({
        {0x00, 0x00, 0x84, 0x00},                         // ID 0; response, authoritative
        {0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}, // one answer
        kServiceLabels,
        {0x00, 0x10, 0x00, 0x01, 0x00, 0x00, 0x00, 0x78}, // TXT, IN, TTL 120
        {static_cast<uint8_t>(dataLength >> 8), static_cast<uint8_t>(dataLength)},
        {static_cast<uint8_t>(network.size())},
        text(network),
        {static_cast<uint8_t>(device.size())},
        text(device),
        {static_cast<uint8_t>(product.size())},
        text(product),
    });
    EXPECT_EQ(encodeAnnouncement(sampleIdentity()), expected);
}

TEST(MdnsAnnouncement, PlainNamesWhenHexIsOff) {
    MdnsIdentity id = sampleIdentity();
    id.hexNames = false;
    const auto strings = announcementStrings(id);
    EXPECT_NE(strings[0].find(R"("ssid":"Lab")"), std::string::npos);
    EXPECT_NE(strings[1].find(R"("device_name":"Cam")"), std::string::npos);
}

TEST(MdnsAnnouncement, AStringOver255BytesCannotBeSent) {
    MdnsIdentity id = sampleIdentity();
    id.deviceName = std::string(100, 'x'); // 200 hex digits: the device string passes 255 bytes
    EXPECT_TRUE(encodeAnnouncement(id).empty());

    MdnsResponder responder(sampleIdentity(), "127.0.0.1");
    // The overlong name is refused and identity() still shows "Cam". A short name and a new MAC
    // are accepted and show up at once.
    EXPECT_FALSE(responder.setDeviceName(id.deviceName));
    EXPECT_EQ(responder.identity().deviceName, "Cam");
    EXPECT_TRUE(responder.setDeviceName("Renamed"));
    EXPECT_TRUE(responder.setBleMac("66:55:44:33:22:11"));
    EXPECT_EQ(responder.identity().deviceName, "Renamed");
    EXPECT_EQ(responder.identity().bleMac, "66:55:44:33:22:11");
}

// Builds a 12-byte DNS header with the high flags byte at offset 2 (0x84 marks a response) and the
// question count in byte 5. All other counts are zero, and the given questions are appended after
// the header.
Bytes query(std::initializer_list<Bytes> questions, uint8_t count, uint8_t flagsHigh = 0x00) {
    Bytes out = {0x00, 0x00, flagsHigh, 0x00, 0x00, count, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    for (const Bytes& q : questions)
        out = cat({out, q});
    return out;
}

// Accepted: PTR or ANY of class IN, with or without the unicast-response bit (0x80 in the class),
// names in any case, and a name completed by a pointer 0xC0 0x0C back to offset 12. Refused: other
// types, classes or names, responses, no question, a cut question, a pointer at itself, and a
// header under 12 bytes.
TEST(MdnsAnnouncement, AnswersOnlyWellFormedQuestionsForTheService) {
    const Bytes ptrIn = {0x00, 0x0C, 0x00, 0x01};
    struct Case {
        const char* what;
        Bytes datagram;
        bool asks;
    };
    const Case cases[] = {
        {"PTR question", query({cat({kServiceLabels, ptrIn})}, 1), true},
        {"unicast-response bit", query({cat({kServiceLabels, {0x00, 0x0C, 0x80, 0x01}})}, 1), true},
        {"ANY question", query({cat({kServiceLabels, {0x00, 0xFF, 0x00, 0x01}})}, 1), true},
        {"upper-case name",
         query({cat({{10}, text("_QUEN_MDNS"), {4}, text("_TCP"), {5}, text("LOCAL"), {0}, ptrIn})}, 1),
         true},
        {"second question, compressed to the first",
         query({cat({{4}, text("_tcp"), {5}, text("local"), {0}, ptrIn}),
                cat({{10}, text("_quen_mdns"), {0xC0, 0x0C}, ptrIn})},
               2),
         true},
        {"A question", query({cat({kServiceLabels, {0x00, 0x01, 0x00, 0x01}})}, 1), false},
        {"class CH", query({cat({kServiceLabels, {0x00, 0x0C, 0x00, 0x03}})}, 1), false},
        {"another service",
         query({cat({{4}, text("_ftp"), {4}, text("_tcp"), {5}, text("local"), {0}, ptrIn})}, 1), false},
        {"a longer name", query({cat({{1}, text("x"), kServiceLabels, ptrIn})}, 1), false},
        {"a response", query({cat({kServiceLabels, ptrIn})}, 1, 0x84), false},
        {"no question", query({}, 0), false},
        {"cut after the name", query({kServiceLabels}, 1), false},
        {"pointer loop", query({{0xC0, 0x0C, 0x00, 0x0C, 0x00, 0x01}}, 1), false},
        {"short header", Bytes{0x00, 0x00, 0x00}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(asksForService(c.datagram), c.asks) << c.what;
}

} // namespace
} // namespace camsim
