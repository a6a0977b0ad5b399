/*
 * Checks the small rules the network scan applies to what it finds: white-list matching, the
 * heartbeat limit in ticks, whether a record has an address, the serial of the USB twin, the
 * product code and MAC parsing. Each is a plain function called with fixed inputs.
 */
#include <gtest/gtest.h>

#include "korvel/registry/net_scan_rules.h"

namespace korvel {
namespace {

// Matching ignores case but nothing else, so a trailing space fails; an empty list admits any MAC,
// even an empty one.
TEST(NetScanRules, WhiteListMatchesBleMacIgnoringCase) {
    const std::list<std::string> list = {"AA:BB:CC:DD:EE:FF", "11:22:33:44:55:66"};
    EXPECT_TRUE(whiteListAdmits(list, "aa:bb:cc:dd:ee:ff"));
    EXPECT_TRUE(whiteListAdmits(list, "11:22:33:44:55:66"));
    EXPECT_FALSE(whiteListAdmits(list, "aa:bb:cc:dd:ee:f0"));
    EXPECT_FALSE(whiteListAdmits(list, "aa:bb:cc:dd:ee:ff "));
    EXPECT_FALSE(whiteListAdmits(list, ""));
    EXPECT_TRUE(whiteListAdmits({}, "anything"));
    EXPECT_TRUE(whiteListAdmits({}, ""));
}

// The limit is the milliseconds divided by 20 and truncated, so 19 ms gives 0 and 199999 gives
// 9999; a count expires only when it exceeds the limit.
TEST(NetScanRules, HeartbeatLimitIsMillisecondsInTwentyMsTicks) {
    EXPECT_EQ(heartbeatLimitFromMs(6000), 300);
    EXPECT_EQ(heartbeatLimitFromMs(19), 0);
    EXPECT_EQ(heartbeatLimitFromMs(10000), 500);
    EXPECT_EQ(heartbeatLimitFromMs(199999), 9999);
    EXPECT_EQ(kDefaultNetHeartbeatLimit, 300);

    EXPECT_FALSE(heartbeatExpired(300, 300));
    EXPECT_TRUE(heartbeatExpired(301, 300));
    EXPECT_TRUE(heartbeatExpired(1, heartbeatLimitFromMs(19)));
    EXPECT_FALSE(heartbeatExpired(100, heartbeatLimitFromMs(10000))); // replies every 2 s
    // A lost connection sets the ticks to 10000: gone at any limit up to 199999 ms.
    EXPECT_TRUE(heartbeatExpired(10000, heartbeatLimitFromMs(199999)));
}

TEST(NetScanRules, RecordNeedsAnAddress) {
    NetDeviceRecord r;
    EXPECT_FALSE(recordHasAddress(r));
    r.wiredIp = "10.0.0.5";
    EXPECT_TRUE(recordHasAddress(r));
    r = {};
    r.wirelessIp = "10.0.1.5";
    EXPECT_TRUE(recordHasAddress(r));
}

// The first character becomes R; an empty serial stays empty.
TEST(NetScanRules, UsbTwinSerialStartsWithR) {
    EXPECT_EQ(usbTwinSerial("B1234567890ABC"), "R1234567890ABC");
    EXPECT_EQ(usbTwinSerial("x"), "R");
    EXPECT_EQ(usbTwinSerial(""), "");
}

TEST(NetScanRules, ProductCodeOfANetworkCamera) {
    EXPECT_EQ(netDeviceProductCode(1), 3);
    EXPECT_EQ(netDeviceProductCode(0), 8);
    EXPECT_EQ(netDeviceProductCode(3), 8);
}

// Fields of one or two digits in either case are read; a text with five fields fails and leaves
// mac all zero, though it held 1 to 6 before.
TEST(NetScanRules, MacTextReadsSixBytesInTextOrder) {
    std::array<uint8_t, 6> mac{};
    EXPECT_TRUE(parseMacText("a0:0B:c2:d3:e4:f5", mac));
    EXPECT_EQ(mac, (std::array<uint8_t, 6>{0xa0, 0x0b, 0xc2, 0xd3, 0xe4, 0xf5}));
    EXPECT_TRUE(parseMacText("1:2:3:4:5:6", mac));
    EXPECT_EQ(mac, (std::array<uint8_t, 6>{1, 2, 3, 4, 5, 6}));
    EXPECT_FALSE(parseMacText("a0:0b:c2:d3:e4", mac));
    EXPECT_EQ(mac, (std::array<uint8_t, 6>{}));
    EXPECT_FALSE(parseMacText("", mac));
    EXPECT_FALSE(parseMacText("null", mac));
}

} // namespace
} // namespace korvel
