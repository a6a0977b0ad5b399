/*
 * Checks the steps that turn a TXT record into a NetDeviceRecord: splitting TXT strings, rendering
 * a source address, normalising a record's addresses against that source, and handleMdnsRecord,
 * which fills the records vector from a record's JSON strings. The receive helper feeds a whole
 * datagram through processMdnsDatagram into handleMdnsRecord, so the parser and the handler are
 * tested together; cameraAnswer builds such a datagram in the layout a camera sends.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include "korvel/registry/mdns_record.h"
#include "support/dns_bytes.h"
#include "support/log_capture.h"

namespace korvel {
namespace {

using test::Bytes;
using test::cat;
using test::responseHeader;
using test::serviceTxtRecord;
using test::text;
using test::txtString;

// Flattens each TxtString into a key and value pair so the results compare as plain pairs.
std::vector<std::pair<std::string, std::string>> split(const Bytes& data) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const TxtString& s : splitTxtStrings(data))
        out.emplace_back(s.key, s.value);
    return out;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(TxtStrings, KeepsOnlyUsableStringsSplitAtTheFirstEqualsSign) {
    // A string is skipped when it is empty, starts with '=', or has a key byte outside printable
    // ASCII, such as a control byte, DEL or a UTF-8 byte; the value may hold any bytes.
    const Bytes data = cat({
        txtString("path=/x=y"),    // split at the first equals sign
        txtString(""),             // empty: skipped
        txtString("=value"),       // starts with "=": skipped
        txtString("flag"),         // a key with an empty value
        txtString("key="),         // the same
        txtString("k\x01y=v"),     // a control character in the key: skipped
        txtString("k\x7f"),        // DEL is not printable
        txtString("caf\xc3\xa9"),  // nor is UTF-8
        txtString("key=\x01\xff"), // anything goes after the equals sign
        txtString(" =x"),          // a space is printable
    });
    EXPECT_EQ(split(data),
              (Pairs{{"path", "/x=y"}, {"flag", ""}, {"key", ""}, {"key", "\x01\xff"}, {" ", "x"}}));
}

TEST(TxtStrings, AStringRunningPastTheDataEndsTheSplit) {
    // A length byte of 5 with only 2 bytes left ends the split and keeps what came before it,
    // while a zero-length string is only skipped.
    EXPECT_EQ(split(cat({txtString("a"), {5}, text("bc")})), (Pairs{{"a", ""}}));
    EXPECT_EQ(split(cat({txtString("a"), {0}, txtString("b")})), (Pairs{{"a", ""}, {"b", ""}}));
    EXPECT_EQ(split({}), Pairs{});
}

TEST(TxtStrings, ReadsAtMost128Strings) {
    Bytes data;
    // 130 strings are offered, two more than the limit, so the last one kept is k127.
    for (int i = 0; i < 130; ++i)
        data = cat({data, txtString("k" + std::to_string(i))});
    const auto pairs = split(data);
    ASSERT_EQ(pairs.size(), 128u);
    EXPECT_EQ(pairs.back().first, "k127");
}

TEST(SourceAddress, RenderedWithPortUnlessZero) {
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    v4.sin_port = htons(5353);
    inet_pton(AF_INET, "10.1.2.3", &v4.sin_addr);
    EXPECT_EQ(renderSourceAddress(reinterpret_cast<sockaddr*>(&v4)), "10.1.2.3:5353");
    v4.sin_port = 0;
    EXPECT_EQ(renderSourceAddress(reinterpret_cast<sockaddr*>(&v4)), "10.1.2.3");

    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(5353);
    inet_pton(AF_INET6, "fe80::1", &v6.sin6_addr);
    // An IPv6 host is always bracketed, with or without a port.
    EXPECT_EQ(renderSourceAddress(reinterpret_cast<sockaddr*>(&v6)), "[fe80::1]:5353");
    v6.sin6_port = 0;
    EXPECT_EQ(renderSourceAddress(reinterpret_cast<sockaddr*>(&v6)), "[fe80::1]");
}

// One normalisation case: the mode and the three addresses go in, kept is the expected return
// value, and the expected fields are checked only when the record is kept.
struct AddressCase {
    const char* what;
    const char* mode;
    const char* wireless;
    const char* wired;
    const char* source;
    bool kept;
    const char* wantWireless;
    const char* wantWired;
    const char* wantSource;
};

TEST(RecordAddresses, Normalisation) {
    const AddressCase cases[] = {
        {"ap camera takes its source address", "ap", "0.0.0.0", "", "10.0.0.7:5353", true, "10.0.0.7", "",
         "10.0.0.7"},
        {"ap camera answering from its own AP address is dropped", "ap", "0.0.0.0", "", "192.168.88.10:5353",
         false, "", "", ""},
        {"ap camera with an address keeps it", "ap", "10.0.1.9", "", "192.168.88.10:5353", true, "10.0.1.9",
         "", ""},
        {"station camera without address", "station", "0.0.0.0", "0.0.0.0", "10.0.0.7:5353", true, "", "",
         ""},
        {"wired address matches the source", "station", "0.0.0.0", "10.0.0.5", "10.0.0.5:5353", true, "",
         "10.0.0.5", "10.0.0.5"},
        {"wireless address matches the source", "station", "10.0.1.5", "10.0.0.5", "10.0.1.5:5353", true,
         "10.0.1.5", "10.0.0.5", "10.0.1.5"},
        {"source is neither address", "station", "10.0.1.5", "10.0.0.5", "10.0.9.9:5353", true, "10.0.1.5",
         "10.0.0.5", ""},
        {"source without a port", "station", "10.0.1.5", "", "10.0.1.5", true, "10.0.1.5", "", ""},
        {"mode is case-sensitive", "AP", "0.0.0.0", "", "10.0.0.7:5353", true, "", "", ""},
    };
    for (const AddressCase& c : cases) {
        NetDeviceRecord r;
        r.wifiMode = c.mode;
        r.wirelessIp = c.wireless;
        r.wiredIp = c.wired;
        // Preset so each kept case shows that sourceIp is always overwritten, even when it becomes
        // empty.
        r.sourceIp = "stale";
        EXPECT_EQ(normaliseRecordAddresses(r, c.source), c.kept) << c.what;
        if (!c.kept) continue;
        EXPECT_EQ(r.wirelessIp, c.wantWireless) << c.what;
        EXPECT_EQ(r.wiredIp, c.wantWired) << c.what;
        EXPECT_EQ(r.sourceIp, c.wantSource) << c.what;
    }
}

TEST(RecordAddresses, SourceRuleLogTexts) {
    test::LogCapture log;
    NetDeviceRecord r;
    r.wiredIp = "10.0.0.5";
    // The source matches neither address, so the log names it as invalid and lists both addresses.
    normaliseRecordAddresses(r, "10.0.9.9:5353");
    EXPECT_TRUE(log.contains("frm_ip 10.0.9.9 invalid, ip_wired: 10.0.0.5, ip_wireless:", 400));
    // A source without a port is logged as unknown, even though its host matches the wired
    // address.
    normaliseRecordAddresses(r, "10.0.0.5");
    EXPECT_TRUE(log.contains("unknown frm ip:10.0.0.5", 400));
    // Cleared so the check below sees only the third call, where a matching source with a port
    // logs nothing.
    log.clear();
    normaliseRecordAddresses(r, "10.0.0.5:5353");
    EXPECT_TRUE(log.lines().empty());
}

// Builds an additional-section record under the service name; type 16 is TXT unless another is
// given.
MdnsResourceRecord txtRecord(const Bytes& data, uint16_t type = 16) {
    MdnsResourceRecord r;
    r.section = MdnsSection::Additional;
    r.type = type;
    r.name = "_quen_mdns._tcp.local.";
    r.data = data;
    return r;
}

TEST(RecordHandler, KeyValueStringsAreOnlyLogged) {
    test::LogCapture log;
    std::vector<NetDeviceRecord> records;
    const Bytes data = cat({txtString("path=/x"), txtString("{\"device_name\":\"cam\",\"ble_mac\":\"m1\"}")});
    // The key-value string only shows up in the log line, while the JSON string fills the stored
    // record.
    handleMdnsRecord("10.0.0.5:5353", txtRecord(data), records);
    EXPECT_TRUE(log.contains("10.0.0.5:5353 : additional _quen_mdns._tcp.local. TXT path = /x", 400));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].deviceName, "cam");
    EXPECT_EQ(records[0].bleMac, "m1");
}

TEST(RecordHandler, OtherRecordTypesAreIgnored) {
    std::vector<NetDeviceRecord> records;
    // Type 12 is passed with JSON data, and still nothing is stored.
    handleMdnsRecord("10.0.0.5:5353", txtRecord(txtString("{\"device_name\":\"cam\"}"), 12), records);
    EXPECT_TRUE(records.empty());
}

TEST(RecordHandler, TxtWithoutJsonStillStoresAnEmptyRecord) {
    std::vector<NetDeviceRecord> records;
    // A TXT record is stored as a default record even when none of its strings is JSON.
    handleMdnsRecord("10.0.0.5:5353", txtRecord(txtString("a=b")), records);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], NetDeviceRecord{});
}

TEST(RecordHandler, DroppedApRecordLeavesTheVectorAsItWas) {
    std::vector<NetDeviceRecord> records(1);
    records[0].bleMac = "m1";
    records[0].deviceName = "before";
    const Bytes data = cat({txtString(R"({"wifi_mac":"aa","wifi_mode":"ap","wireless_ip":"0.0.0.0"})"),
                            txtString(R"({"device_name":"after","ble_mac":"m1"})")});
    handleMdnsRecord("192.168.88.10:5353", txtRecord(data), records);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].deviceName, "before");
}

// A whole datagram with the camera's three JSON strings, through the parser into the handler.
size_t receive(const Bytes& datagram, const std::string& from, std::vector<NetDeviceRecord>& records) {
    // Returns the number of records the parser passed on, each of which goes to handleMdnsRecord
    // with the sender's address.
    return processMdnsDatagram(datagram, "_quen_mdns._tcp.local.",
                               [&](const MdnsResourceRecord& r) { handleMdnsRecord(from, r, records); });
}

Bytes cameraAnswer(const std::string& nameHex, const std::string& bleMac, const std::string& wiredIp) {
    const Bytes txt = cat({
        txtString(R"({"wifi_mac":"aa:bb:cc:dd:ee:ff","wifi_mode":"station","wired_ip":")" + wiredIp +
                  R"(","wireless_ip":"0.0.0.0","ssid":"","conn_app":0,"conn_monitor":0})"),
        txtString(R"({"device_name":")" + nameHex + R"(","ble_mac":")" + bleMac +
                  R"(","battery_level":80,"swivel":false,"pop_up":true,"charging":false})"),
        txtString(R"({"device_type":2,"device_flags":0,"product_type":1,"product_flags":0})"),
    });
    return cat({responseHeader(1), serviceTxtRecord(txt)});
}

TEST(RecordHandler, DatagramsForTheSameBleMacKeepTheLaterRecord) {
    std::vector<NetDeviceRecord> records;
    // The device name is given as hex and the checks below expect it back as text.
    EXPECT_EQ(receive(cameraAnswer("4f6e65", "11:22:33:44:55:66", "10.0.0.5"), "10.0.0.5:5353", records), 1u);
    EXPECT_EQ(receive(cameraAnswer("54776f", "aa:aa:aa:aa:aa:aa", "10.0.0.6"), "10.0.0.6:5353", records), 1u);
    EXPECT_EQ(receive(cameraAnswer("4e6577", "11:22:33:44:55:66", "10.0.0.7"), "10.0.0.9:5353", records), 1u);
    // The same MAC in another case is another record: the comparison is exact.
    EXPECT_EQ(receive(cameraAnswer("5570", "AA:AA:AA:AA:AA:AA", "10.0.0.8"), "10.0.0.8:5353", records), 1u);

    // Four datagrams give three records: the third replaced the first, and the upper-case MAC
    // added a new one at index 2.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].deviceName, "New");
    EXPECT_EQ(records[0].wiredIp, "10.0.0.7");
    EXPECT_EQ(records[0].sourceIp, ""); // came from another address
    EXPECT_EQ(records[1].deviceName, "Two");
    EXPECT_EQ(records[1].sourceIp, "10.0.0.6");
    EXPECT_EQ(records[2].deviceName, "Up");
    EXPECT_TRUE(records[0].popUp);
    EXPECT_EQ(records[0].batteryLevel, 80);
    EXPECT_EQ(records[0].productType, 1);
    EXPECT_EQ(records[0].wirelessIp, "");
}

} // namespace
} // namespace korvel
