/*
 * Checks the identity helpers: the version and UUID text, parsing a device-information answer
 * assembled by devInfoAnswer, the serial-number and system-type rules, and the version comparison
 * behind upgrade need. devInfoAnswer lays out a header of four indexes and a version, then 24
 * information bytes, then optional trailing bytes, so the parse tests can vary one part at a time.
 * Each test calls the helpers directly, with no device or link.
 */
#include "korvel/device/identity.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/log_capture.h"

using namespace korvel;

namespace {

// A device-information answer: indexes, version 1.2.3.4, the 24 information bytes 0x00..0x17 with the last
// seven replaced by `tail`, system type and SoC version.
std::vector<uint8_t> devInfoAnswer(uint8_t product, uint8_t firmware, uint8_t platform, uint8_t build,
                                   std::vector<uint8_t> tail = {}, int sysType = 2, int soc = 5) {
    std::vector<uint8_t> a = {product, firmware, platform, build, 0x04, 0x03, 0x02, 0x01};
    for (uint8_t i = 0; i < 24; ++i)
        a.push_back(i);
    // The information bytes start at index 8, so index 25 is information byte 17, and a seven-byte
    // tail replaces bytes 17..23.
    for (size_t i = 0; i < tail.size(); ++i)
        a[25 + i] = tail[i];
    // A negative argument leaves out that trailing byte, which builds the shorter answers of the
    // older-answer test.
    if (sysType >= 0) a.push_back(static_cast<uint8_t>(sysType));
    if (soc >= 0) a.push_back(static_cast<uint8_t>(soc));
    return a;
}

} // namespace

TEST(Identity, VersionTextIsFourBytesMostSignificantFirst) {
    EXPECT_EQ(versionText(0x01020304), "1.2.3.4");
    EXPECT_EQ(versionText(0xFF00100A), "255.0.16.10");
    EXPECT_EQ(versionText(0), "0.0.0.0");
}

TEST(Identity, UuidTextIsUpperCaseHex) {
    Uuid uuid{};
    for (size_t i = 0; i < uuid.size(); ++i)
        uuid[i] = static_cast<unsigned char>(0xA0 + i);
    EXPECT_EQ(uuidText(uuid), "A0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3B4B5B6B7");
    EXPECT_FALSE(isZeroUuid(uuid));
    EXPECT_TRUE(isZeroUuid(Uuid{}));
}

// infoText is the hex of information bytes 0..16 followed by the seven tail bytes.
// serialFromInfoText returns its last 14 characters, which are exactly the tail.
TEST(Identity, ParsesDeviceInformation) {
    const auto answer = devInfoAnswer(5, 1, 6, 2, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD});
    Device::DevInfo info;
    ASSERT_TRUE(parseDevInfo(answer.data(), answer.size(), info));
    EXPECT_EQ(info.productName, "Zelvix_kiteair");
    EXPECT_EQ(info.firmwareType, "KA_W");
    EXPECT_EQ(info.platform, "SSC359G");
    EXPECT_EQ(info.buildType, "debug");
    EXPECT_EQ(info.infoVersion, "1.2.3.4");
    EXPECT_EQ(info.infoText, "000102030405060708090A0B0C0D0E0F10"
                             "0123456789ABCD");
    EXPECT_EQ(info.sysTypeByte, 2);
    EXPECT_EQ(info.socVersion, 5);
    EXPECT_EQ(serialFromInfoText(info.infoText), "0123456789ABCD");
}

// If the SoC byte is missing, socVersion comes back as INT_MAX. If the system-type byte is missing
// too, sysTypeByte is 0.
TEST(Identity, OlderAnswersWithoutSystemTypeOrSocVersion) {
    Device::DevInfo info;
    const auto noSoc = devInfoAnswer(2, 0, 2, 0, {}, 1, -1);
    ASSERT_TRUE(parseDevInfo(noSoc.data(), noSoc.size(), info));
    EXPECT_EQ(info.sysTypeByte, 1);
    EXPECT_EQ(info.socVersion, INT_MAX);
    const auto bare = devInfoAnswer(2, 0, 2, 0, {}, -1, -1);
    ASSERT_TRUE(parseDevInfo(bare.data(), bare.size(), info));
    EXPECT_EQ(info.sysTypeByte, 0);
    EXPECT_EQ(info.socVersion, INT_MAX);
}

// In each row exactly one index is outside the range the other rows accept. A refused answer
// clears productName and resets socVersion, and it logs all four indexes.
TEST(Identity, RefusesIndexesOutOfRangeAndShortAnswers) {
    struct Case {
        uint8_t product, firmware, platform, build;
    } cases[] = {{1, 0, 2, 0}, {8, 0, 2, 0}, {2, 2, 2, 0}, {2, 0, 1, 0}, {2, 0, 8, 0}, {2, 0, 2, 3}};
    for (const auto& c : cases) {
        test::LogCapture log;
        const auto answer = devInfoAnswer(c.product, c.firmware, c.platform, c.build);
        Device::DevInfo info;
        info.productName = "stale";
        EXPECT_FALSE(parseDevInfo(answer.data(), answer.size(), info));
        EXPECT_TRUE(info.productName.empty());
        EXPECT_EQ(info.socVersion, INT_MAX);
        char line[128];
        std::snprintf(
            line, sizeof line,
            "error response: Product type = %d, Firmware type = %d, Platform type = %d, Device type = %d",
            c.product, c.firmware, c.platform, c.build);
        EXPECT_TRUE(log.contains(line, 100)) << line;
    }
    const auto answer = devInfoAnswer(2, 0, 2, 0);
    Device::DevInfo info;
    // A full answer is 8 + 24 + 2 = 34 bytes. Cut to 31 it is refused, and so is a null buffer of
    // length 0.
    EXPECT_FALSE(parseDevInfo(answer.data(), 31, info));
    EXPECT_FALSE(parseDevInfo(nullptr, 0, info));
}

TEST(Identity, SerialNumberRules) {
    Uuid uuid{};
    for (size_t i = 0; i < uuid.size(); ++i)
        uuid[i] = static_cast<unsigned char>(i);
    const std::string uuidHex = uuidText(uuid);
    Device::DevInfo info;
    // With no serialNumber, the serial is the UUID hex without its first five bytes: 48 characters
    // less 10 leaves the 38 shown, starting at 05.
    EXPECT_EQ(identitySerial(info, uuidHex), "05060708090A0B0C0D0E0F1011121314151617");
    info.serialNumber = "ab12cd34ef56gh";
    // A serial number that is set is used instead of the UUID and is upper-cased.
    EXPECT_EQ(identitySerial(info, uuidHex), "AB12CD34EF56GH");

    struct Case {
        int productType;
        int mode;
        const char* expected;
    } cases[] = {
        {3, Device::DevModeNet, "B12345"}, {3, Device::DevModeMtp, "C12345"},
        {3, Device::DevModeUvc, "A12345"}, {2, Device::DevModeNet, "A12345"},
        {7, Device::DevModeMtp, "A12345"},
    };
    // Only product type 3 gets its first letter replaced: B on the network, C on MTP, and no
    // change on UVC. The other product types keep "A12345", and an empty serial stays empty.
    for (const auto& c : cases) {
        std::string serial = "A12345";
        markSerialWithLink(serial, c.productType, c.mode);
        EXPECT_EQ(serial, c.expected) << c.productType << " " << c.mode;
    }
    std::string empty;
    markSerialWithLink(empty, 3, Device::DevModeNet);
    EXPECT_TRUE(empty.empty());
}

TEST(Identity, SystemTypeRules) {
    struct Case {
        int byte;
        int mode;
        Device::DevSysType expected;
    } cases[] = {
        {1, Device::DevModeNet, Device::DevSysTypeMain},
        {2, Device::DevModeUvc, Device::DevSysTypeUpgrade},
        {0, Device::DevModeUvc, Device::DevSysTypeMain},
        {0, Device::DevModeNet, Device::DevSysTypeUnknown},
        {0, Device::DevModeMtp, Device::DevSysTypeUnknown},
        {3, Device::DevModeUvc, Device::DevSysTypeMain},
        {255, Device::DevModeMtp, Device::DevSysTypeUnknown},
    };
    // Byte 1 gives main and byte 2 gives upgrade. Byte 0 gives main only on UVC and unknown
    // elsewhere. Byte 3 on UVC is main, and byte 255 on MTP is unknown.
    for (const auto& c : cases)
        EXPECT_EQ(devSysTypeFor(c.byte, c.mode), c.expected) << c.byte << " " << c.mode;
}

TEST(Identity, VersionNumbersAndUpgradeNeed) {
    // Each dotted part fills one byte, most significant first, and a lone "7" is 7. An empty part,
    // a non-digit or a minus sign makes the whole result 0.
    EXPECT_EQ(versionNumber("1.2.3.4"), 0x01020304u);
    EXPECT_EQ(versionNumber("1.0.2.6"), 0x01000206u);
    EXPECT_EQ(versionNumber("7"), 7u);
    EXPECT_EQ(versionNumber("1.x.3.4"), 0u);
    EXPECT_EQ(versionNumber("1..3"), 0u);
    EXPECT_EQ(versionNumber(""), 0u);
    EXPECT_EQ(versionNumber("1.2.3.-4"), 0u);

    struct Case {
        const char* current;
        const char* next;
        int expected;
    } cases[] = {
        {"1.2.3.4", "1.2.3.10", 1}, {"2.0.0.0", "1.9.9.9", 0}, {"1.2.3.4", "1.2.3.4", 0},
        {"1.2.3.4", "", 2},         {"", "1.0.0.0", 1},        {"garbage", "1.0.0.0", 1},
    };
    // The result is 1 when next is larger and 2 when next is empty. An empty or garbage current
    // version parses as 0, so any real next version counts as newer.
    for (const auto& c : cases)
        EXPECT_EQ(upgradeNeeded(c.current, c.next), c.expected) << c.current << " -> " << c.next;
}
