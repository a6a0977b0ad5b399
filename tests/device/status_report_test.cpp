// Status, new-file and live-stream messages built byte by byte (field key = number << 3 | wire type), decoded
// and packed into the status block and the extended status.
#include <gtest/gtest.h>

#include <vector>

#include "korvel/device/status_command_cache.h"
#include "korvel/device/status_decoders.h"
#include "korvel/device/status_packing.h"

using namespace korvel;

namespace {

using Bytes = std::vector<uint8_t>;

struct Packed {
    CameraStatus status{};
    ExtendedStatus ext;
};

Packed decodeAndPack(const Bytes& bytes) {
    korvel_StatusReport report{};
    EXPECT_TRUE(decodeStatusReport(bytes.data(), bytes.size(), report));
    Packed p;
    packStatusReport(report, p.status, p.ext);
    return p;
}

// system (0x12) > switches (0x0A) > s1 (0x08) = 1, s2 (0x10) = 1
const Bytes kSwitches1And2 = {0x12, 0x06, 0x0A, 0x04, 0x08, 0x01, 0x10, 0x01};

} // namespace

TEST(StatusReport, EmptyMessageIsAnAllZeroSnapshot) {
    const Packed p = decodeAndPack({});
    EXPECT_EQ(p.status.data[0], 60);
    for (size_t i = 1; i < sizeof p.status.data; ++i)
        EXPECT_EQ(p.status.data[i], 0) << i;
    EXPECT_EQ(p.ext, ExtendedStatus{});
}

TEST(StatusReport, BlockBytes) {
    struct Case {
        const char* what;
        Bytes bytes;
        size_t index;
        uint8_t value;
    } cases[] = {
        {"switches s1, s2 -> byte 30 bits 0, 1", kSwitches1And2, 30, 0x03},
        // system > switches > s9 (0x48) = 1, s16 (0x80 0x01) = 1, s17 (0x88 0x01) = 1 (not packed)
        {"switches s9, s16 -> byte 31 bits 0, 7",
         {0x12, 0x0A, 0x0A, 0x08, 0x48, 0x01, 0x80, 0x01, 0x01, 0x88, 0x01, 0x01},
         31,
         0x81},
        // system > switches > s5 (0x28) = 1, s6 (0x30) = 1: their bits carry the anti-flicker value instead
        {"switches s5, s6 are not packed", {0x12, 0x06, 0x0A, 0x04, 0x28, 0x01, 0x30, 0x01}, 30, 0x00},
        // settings (0x0A) > anti_flicker (0x2A) > value (0x08) = 2
        {"anti-flicker 2 -> bits 4-5", {0x0A, 0x04, 0x2A, 0x02, 0x08, 0x02}, 30, 0x20},
        // system > modules (0x12) > resources (0x72) > value = 0x31
        {"resources", {0x12, 0x06, 0x12, 0x04, 0x72, 0x02, 0x08, 0x31}, 26, 0x31},
        // system > flagged_state (0x52) > flag (0x08) = 1, state (0x10) = 7
        {"flagged state", {0x12, 0x06, 0x52, 0x04, 0x08, 0x01, 0x10, 0x07}, 29, 0x87},
        // system > flagged_state > state = 0x85: only the low seven bits are kept
        {"flagged state value is seven bits", {0x12, 0x05, 0x52, 0x03, 0x10, 0x85, 0x01}, 29, 0x05},
        // events (0x2A) > event_pending (0x08) = 1
        {"event pending", {0x2A, 0x02, 0x08, 0x01}, 42, 1},
        // settings > zoom (field 64: 0x82 0x04) > minimum 10, maximum 210 (0xD2 0x01), current 60: 25 %
        {"zoom percent", {0x0A, 0x0A, 0x82, 0x04, 0x07, 0x08, 0x0A, 0x10, 0xD2, 0x01, 0x18, 0x3C}, 20, 25},
        // zoom with minimum = maximum = 0 and current 150: capped to 100
        {"zoom percent of an empty range", {0x0A, 0x06, 0x82, 0x04, 0x03, 0x18, 0x96, 0x01}, 20, 100},
        // zoom current -5 (ten-byte varint) below the range 0..100: 0
        {"zoom below the range",
         {0x0A, 0x10, 0x82, 0x04, 0x0D, 0x10, 0x64, 0x18, 0xFB, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
          0xFF, 0x01},
         20,
         0},
    };
    for (const auto& c : cases) {
        const Packed p = decodeAndPack(c.bytes);
        EXPECT_EQ(p.status.data[c.index], c.value) << c.what;
        EXPECT_EQ(p.status.data[0], 60) << c.what;
    }
}

TEST(StatusReport, KeepsTheBytesOtherMessagesOwn) {
    korvel_StatusReport report{};
    ASSERT_TRUE(decodeStatusReport(kSwitches1And2.data(), kSwitches1And2.size(), report));
    CameraStatus status{};
    status.data[17] = 2;
    status.data[40] = 5;
    status.data[26] = 0xFF; // a stale value of a byte the report owns
    ExtendedStatus ext;
    packStatusReport(report, status, ext);
    EXPECT_EQ(status.data[17], 2);
    EXPECT_EQ(status.data[40], 5);
    EXPECT_EQ(status.data[26], 0);
}

TEST(StatusReport, StationAddressesAndWifiMode) {
    // system > network (0x1A) > wireless (0x2A) > mode = 1, station (0x12) > ip (0x12) > octets, mac (0x1A)
    const Bytes bytes = {0x12, 0x1A, 0x1A, 0x18, 0x2A, 0x16, 0x08, 0x01, 0x12, 0x12, 0x12, 0x06, 0x0A, 0x04,
                         0xC0, 0xA8, 0x01, 0x14, 0x1A, 0x08, 0x0A, 0x06, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    const Packed p = decodeAndPack(bytes);
    EXPECT_EQ(p.ext.wifiMode, 1);
    EXPECT_EQ(p.ext.stationIp, (std::array<uint8_t, 4>{192, 168, 1, 20}));
    EXPECT_EQ(p.ext.stationMac, (std::array<uint8_t, 6>{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}));
    EXPECT_EQ(p.ext.apIp, (std::array<uint8_t, 4>{}));
}

TEST(StatusReport, ExtendedValues) {
    // system > network > record (0x42) {active 1, status 3, duration 125}; kcp_connections (0x4A) {2};
    // state (0x58) = 4; wired (0x22) > iface (0x0A) > ip (0x12) > octets 10.0.0.7
    const Bytes system = {0x12, 0x1C, 0x1A, 0x1A, 0x42, 0x06, 0x08, 0x01, 0x10, 0x03,
                          0x18, 0x7D, 0x4A, 0x02, 0x08, 0x02, 0x58, 0x04, 0x22, 0x0A,
                          0x0A, 0x08, 0x12, 0x06, 0x0A, 0x04, 0x0A, 0x00, 0x00, 0x07};
    // storage (0x22) > entries (0x0A) {total_bytes (0x20) 1000, free_bytes (0x28) 50}: 95 % used
    const Bytes storage = {0x22, 0x07, 0x0A, 0x05, 0x20, 0xE8, 0x07, 0x28, 0x32};
    // tracking (0x1A) > mode (0x30) = 2; time (0x32) {seconds 1 (0x08), microseconds 999900 (0x10), offset 8}
    const Bytes tail = {0x1A, 0x02, 0x30, 0x02, 0x32, 0x08, 0x08, 0x01, 0x10, 0xDC, 0x83, 0x3D, 0x18, 0x08};
    Bytes bytes = system;
    bytes.insert(bytes.end(), storage.begin(), storage.end());
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    const Packed p = decodeAndPack(bytes);
    EXPECT_TRUE(p.ext.recording);
    EXPECT_EQ(p.ext.recordStatus, 3u);
    EXPECT_EQ(p.ext.recordDuration, 125u);
    EXPECT_EQ(p.ext.kcpConnectedCount, 2u);
    EXPECT_EQ(p.ext.stateByte, 4);
    EXPECT_EQ(p.ext.wiredIp, (std::array<uint8_t, 4>{10, 0, 0, 7}));
    EXPECT_EQ(p.ext.storagePercent[0], 95);
    EXPECT_EQ(p.ext.storagePercent[1], 0);
    EXPECT_EQ(p.ext.modeValue, 2u);
    EXPECT_EQ(p.ext.clockSeconds, 1u);
    EXPECT_EQ(p.ext.clockMicroseconds, 999900u);
    EXPECT_EQ(p.ext.clockUtcOffsetHours, 8u);
}

TEST(StatusReport, RefusesMalformedMessages) {
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"length beyond the buffer", {0x12, 0x06, 0x0A, 0x04, 0x08, 0x01}},
        {"nested message as a varint", {0x12, 0x01}},
        {"truncated varint", {0x0A, 0x02, 0x40, 0xFF}},
        {"ip of three bytes",
         {0x12, 0x0F, 0x1A, 0x0D, 0x22, 0x0B, 0x0A, 0x09, 0x12, 0x05, 0x0A, 0x03, 0x0A, 0x00, 0x00, 0x08,
          0x00}},
        // system > network > f13 (0x6A) schedule > days (0x32) packed, eight entries: one over capacity
        {"eight schedule days",
         {0x12, 0x0E, 0x1A, 0x0C, 0x6A, 0x0A, 0x32, 0x08, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01}},
        // system > network > f19 (0x9A 0x01) string of 16 characters: capacity 16 includes the zero
        {"string at capacity", {0x12, 0x15, 0x1A, 0x13, 0x9A, 0x01, 0x10, 'a', 'b', 'c', 'd', 'e',
                                'f',  'g',  'h',  'i',  'j',  'k',  'l',  'm', 'n', 'o', 'p'}},
        // storage > three entries: one over capacity
        {"three storage entries", {0x22, 0x06, 0x0A, 0x00, 0x0A, 0x00, 0x0A, 0x00}},
    };
    for (const auto& c : cases) {
        korvel_StatusReport report{};
        EXPECT_FALSE(decodeStatusReport(c.bytes.data(), c.bytes.size(), report)) << c.what;
    }
}

TEST(StatusReport, AcceptsWhatFitsAndSkipsUnknownFields) {
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"seven schedule days", {0x12, 0x0D, 0x1A, 0x0B, 0x6A, 0x09, 0x32, 0x07, 1, 1, 1, 1, 1, 1, 1}},
        {"unpacked schedule days", {0x12, 0x08, 0x1A, 0x06, 0x6A, 0x04, 0x30, 0x01, 0x30, 0x00}},
        {"15 characters", {0x12, 0x14, 0x1A, 0x12, 0x9A, 0x01, 0x0F, 'a', 'b', 'c', 'd',
                           'e',  'f',  'g',  'h',  'i',  'j',  'k',  'l', 'm', 'n', 'o'}},
        {"unknown field 7 of the report", {0x3A, 0x02, 0x08, 0x01}},
        {"unknown varint field 100", {0xA0, 0x06, 0x05}},
    };
    for (const auto& c : cases) {
        korvel_StatusReport report{};
        EXPECT_TRUE(decodeStatusReport(c.bytes.data(), c.bytes.size(), report)) << c.what;
    }
}

TEST(NewFileNotice, DecodesFields) {
    // value (0x18) = 7, flag1 (0x20) = 1, file_name (0x32) "a.jpg"
    const Bytes bytes = {0x18, 0x07, 0x20, 0x01, 0x32, 0x05, 'a', '.', 'j', 'p', 'g'};
    korvel_NewFileNotice notice{};
    ASSERT_TRUE(decodeNewFileNotice(bytes.data(), bytes.size(), notice));
    EXPECT_EQ(notice.value, 7u);
    EXPECT_TRUE(notice.flag1);
    EXPECT_FALSE(notice.flag2);
    EXPECT_STREQ(notice.file_name, "a.jpg");
}

TEST(NewFileNotice, FileNameCapacity) {
    Bytes name127 = {0x32, 127};
    name127.insert(name127.end(), 127, 'x');
    Bytes name128 = {0x32, 128, 0x01};
    name128.insert(name128.end(), 128, 'x');
    korvel_NewFileNotice notice{};
    EXPECT_TRUE(decodeNewFileNotice(name127.data(), name127.size(), notice));
    EXPECT_EQ(std::string(notice.file_name).size(), 127u);
    EXPECT_FALSE(decodeNewFileNotice(name128.data(), name128.size(), notice));
}

TEST(LiveStreamReport, DecodesFields) {
    // status (0x08) = 2, code (0x10) = 20, text (0x1A) "rtsp"
    const Bytes bytes = {0x08, 0x02, 0x10, 0x14, 0x1A, 0x04, 'r', 't', 's', 'p'};
    korvel_LiveStreamReport report{};
    ASSERT_TRUE(decodeLiveStreamReport(bytes.data(), bytes.size(), report));
    EXPECT_EQ(report.status, 2u);
    EXPECT_EQ(report.code, 20u);
    EXPECT_STREQ(report.text, "rtsp");
    const Bytes broken = {0x1A, 0x05, 'r'};
    EXPECT_FALSE(decodeLiveStreamReport(broken.data(), broken.size(), report));
}

TEST(StatusReport, CommandCacheFromHandWorkedBytes) {
    // settings (0x0A) > f9 (0x4A) > v1 (0x08) = 50; settings > f18 (0x92 0x01) > v1 = 1600 (0xC0 0x0C);
    // time (0x32) > utc_offset_hours (0x18) = 0xFFFFFFFB (-5 as a 32-bit value)
    const Bytes bytes = {0x0A, 0x0A, 0x4A, 0x02, 0x08, 0x32, 0x92, 0x01, 0x03, 0x08,
                         0xC0, 0x0C, 0x32, 0x06, 0x18, 0xFB, 0xFF, 0xFF, 0xFF, 0x0F};
    korvel_StatusReport report{};
    ASSERT_TRUE(decodeStatusReport(bytes.data(), bytes.size(), report));
    CommandCache cache;
    cache.contrast = 9; // every value comes from the report, absent ones as zero
    fillCommandCache(report, 42, cache);
    EXPECT_EQ(cache.brightness, 50);
    EXPECT_EQ(cache.contrast, 0);
    EXPECT_EQ(cache.maeIso, 16);
    EXPECT_EQ(cache.systemTime.zone, -5);
    EXPECT_EQ(cache.systemTimeStampNs, 42);
}
