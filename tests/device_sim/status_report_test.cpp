// camsim's status reports against hand-worked bytes and against the host's decoder and packing.
#include "sim/event_query.h"
#include "sim/status_report.h"

#include <gtest/gtest.h>

#include "korvel/device/status_command_cache.h"
#include "korvel/device/status_decoders.h"
#include "korvel/device/status_packing.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Holds what the host makes of one report after packing: the fixed status block
// (value-initialized, so unset bytes read as zero) and the extended fields that the block has no
// room for.
struct Packed {
    CameraStatus status{};
    korvel::ExtendedStatus ext;
};

// Runs a simulated report through the whole host path: the camera's encoder, the host's decoder
// and the host's packing. Tests can then set fields on the camera side and check where they land
// on the host side.
Packed hostView(const camsim::StatusReport& report) {
    const Bytes bytes = camsim::encodeStatusReport(report);
    korvel_StatusReport decoded{};
    // EXPECT rather than ASSERT because gtest's fatal assertions only compile in functions
    // returning void; a failed decode is still recorded, and packing then runs on the
    // zero-initialized struct.
    EXPECT_TRUE(korvel::decodeStatusReport(bytes.data(), bytes.size(), decoded));
    Packed p;
    korvel::packStatusReport(decoded, p.status, p.ext);
    return p;
}

} // namespace

// A default report encodes to no bytes at all, so a field left at its default is omitted from the
// output rather than written as zero.
TEST(SimStatusReport, BytesWorkedOutByHand) {
    EXPECT_EQ(camsim::encodeStatusReport({}), Bytes{});

    camsim::StatusReport switches;
    // Each tag byte is (field << 3) | wire type: 0x12 is field 2 as a length-delimited message of
    // 6 bytes, 0x0A is field 1 with 4 bytes, and 0x08 0x01 and 0x10 0x01 are fields 1 and 2 as the
    // varint 1.
    switches.switches[0] = switches.switches[1] = true;
    // system (2) > switches (1) > fields 1 and 2 true
    EXPECT_EQ(camsim::encodeStatusReport(switches), (Bytes{0x12, 0x06, 0x0A, 0x04, 0x08, 0x01, 0x10, 0x01}));

    camsim::StatusReport zoom;
    zoom.hasZoom = true;
    zoom.zoomMinimum = 10;
    zoom.zoomMaximum = 210;
    // A negative value is sign-extended to 64 bits and takes ten varint bytes. That makes zoom 2 +
    // 3 + 11 = 16 bytes (0x10), and settings 2 + 1 + 16 = 19 (0x13); field 64's tag (64 << 3) | 2
    // = 514 is the varint 0x82 0x04, and 210 is 0xD2 0x01.
    zoom.zoomCurrent = -1;
    // settings (1) > zoom (64) {1: 10, 2: 210, 3: -1 as ten bytes}
    EXPECT_EQ(camsim::encodeStatusReport(zoom),
              (Bytes{0x0A, 0x13, 0x82, 0x04, 0x10, 0x08, 0x0A, 0x10, 0xD2, 0x01, 0x18,
                     0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}));

    camsim::StatusReport led;
    led.settings.ledEnabled = true;
    // 40 is 0x28. Field 11's tag is (11 << 3) | 2 = 0x5A, and field 33's is 266, which needs the
    // two varint bytes 0x8A 0x02.
    led.settings.ledBrightness = 40;
    // settings (1) > field 11 {1: true}, field 33 (tag 0x8A 0x02) {1: 40}
    EXPECT_EQ(camsim::encodeStatusReport(led),
              (Bytes{0x0A, 0x09, 0x5A, 0x02, 0x08, 0x01, 0x8A, 0x02, 0x02, 0x08, 0x28}));

    camsim::StatusReport storage;
    // 1000 is the varint 0xE8 0x07 (0x68 with the continuation bit, then 1000 >> 7 = 7). The empty
    // second entry is still written as 0x0A 0x00, whereas an empty report writes nothing.
    storage.storage = {{1000, 50}, {}};
    // storage (4) > entries (1) {4: 1000, 5: 50}, then an empty entry
    EXPECT_EQ(camsim::encodeStatusReport(storage),
              (Bytes{0x22, 0x09, 0x0A, 0x05, 0x20, 0xE8, 0x07, 0x28, 0x32, 0x0A, 0x00}));
}

TEST(SimStatusReport, HostPacksWhatTheCameraReports) {
    camsim::StatusReport r;
    r.switches[1] = r.switches[8] = r.switches[12] = true; // word bits 1, 8, 12
    r.switches[4] = true;                                  // not packed
    r.antiFlicker = 3;
    r.hasZoom = true;
    r.zoomMinimum = 100;
    r.zoomMaximum = 500;
    r.zoomCurrent = 300;
    r.resources = 0x1F2;
    r.stateFlag = true;
    r.stateValue = 9;
    r.eventPending = true;
    r.wifiMode = 1;
    r.stationIp = {10, 1, 2, 3};
    r.stationMac = {1, 2, 3, 4, 5, 6};
    r.apIp = {192, 168, 4, 1};
    r.wiredIp = {172, 16, 0, 2};
    r.recording = true;
    r.recordStatus = 2;
    r.recordDuration = 3600;
    r.kcpConnections = 4;
    r.networkState = 0x105;
    r.storage = {{200, 10}, {100, 100}};
    r.trackingMode = 6;
    r.clockSeconds = 1700000000;
    r.clockMicroseconds = 5;
    r.clockUtcOffsetHours = 2;

    // Every field set above passes through encode, decode and pack in this one call.
    const Packed p = hostView(r);
    EXPECT_EQ(p.status.data[0], 60);
    // Zoom 300 on the range 100..500 sits (300 − 100) / (500 − 100) = 50% of the way along.
    EXPECT_EQ(p.status.data[20], 50);
    // The expected byte is the low byte of resources 0x1F2.
    EXPECT_EQ(p.status.data[26], 0xF2);
    EXPECT_EQ(p.status.data[29], 0x89);
    EXPECT_EQ(p.status.data[30], 0x32);
    EXPECT_EQ(p.status.data[31], 0x11);
    EXPECT_EQ(p.status.data[42], 1);
    EXPECT_EQ(p.ext.wifiMode, 1);
    EXPECT_EQ(p.ext.stationIp, r.stationIp);
    EXPECT_EQ(p.ext.stationMac, r.stationMac);
    EXPECT_EQ(p.ext.apIp, r.apIp);
    EXPECT_EQ(p.ext.wiredIp, r.wiredIp);
    EXPECT_TRUE(p.ext.recording);
    EXPECT_EQ(p.ext.recordStatus, 2u);
    EXPECT_EQ(p.ext.recordDuration, 3600u);
    EXPECT_EQ(p.ext.kcpConnectedCount, 4u);
    // The expected byte is the low byte of networkState 0x105.
    EXPECT_EQ(p.ext.stateByte, 0x05);
    // The expected values agree with 100 − 100·10/200 = 95 for the first entry and 100 −
    // 100·100/100 = 0 for the second.
    EXPECT_EQ(p.ext.storagePercent, (std::array<uint8_t, 2>{95, 0}));
    EXPECT_EQ(p.ext.modeValue, 6u);
    EXPECT_EQ(p.ext.clockSeconds, 1700000000u);
    EXPECT_EQ(p.ext.clockMicroseconds, 5u);
    EXPECT_EQ(p.ext.clockUtcOffsetHours, 2u);
}

// Fields that are never set above, such as faceAe, moduleActive, ndiActive and the scheduled
// sleep, must come through as false or zero.
TEST(SimStatusReport, HostCachesTheSettingsTheCameraReports) {
    camsim::StatusReport r;
    camsim::StatusSettings& c = r.settings;
    for (uint32_t k = 0; k < 10; ++k)
        c.image[k] = 10 + k;
    c.aeLock = true;
    c.exposureMode = 3;
    c.maeShutter = 40;
    c.paeEvBias = -2;
    c.saeShutter = 41;
    c.aaeEvBias = 5;
    c.maeIso = 1600;
    c.isoLimitFirst = 100;
    c.isoLimitSecond = 6400;
    c.faceFocus = true;
    c.autoFocusMode = 2;
    c.focusPos = 77;
    c.afcTrackMode = 1;
    c.watermark = true;
    c.timelapseDelay = 9;
    c.recordSplitSize = 4;
    c.mainEncoder = 1;
    c.mainBitrate = 2;
    c.rtspActive = true;
    c.ndiRtspBitrate = 3;
    c.ndiRtspEncoder = 4;
    c.bootFlag = true;
    c.bootValues = {7, 8, 9};
    c.usbMode = 2;
    c.autoSleepTime = 300;
    c.usbPlug = 1;
    c.hdmiValue = 60;
    c.hdmiText = "1080p";
    c.resume = {true, 6, {true, false, false, false, false, false, true}};
    c.ledEnabled = true;
    c.ledBrightness = 45;
    r.switches[16] = true; // the buzzer
    r.wifiMode = 2;
    r.clockSeconds = 1000;
    r.clockMicroseconds = 20;
    // −5 wraps to 4294967291 as an unsigned value; the cache must still give back a signed zone of
    // −5.
    r.clockUtcOffsetHours = static_cast<uint32_t>(-5);

    const Bytes bytes = camsim::encodeStatusReport(r);
    korvel_StatusReport decoded{};
    ASSERT_TRUE(korvel::decodeStatusReport(bytes.data(), bytes.size(), decoded));
    korvel::CommandCache cache;
    // 123 is the timestamp handed in, and the cache stores it unchanged as systemTimeStampNs.
    korvel::fillCommandCache(decoded, 123, cache);
    // brightness comes from image[0] = 10 and whiteBalanceValue from image[9] = 19.
    EXPECT_EQ(cache.brightness, 10);
    EXPECT_EQ(cache.whiteBalanceValue, 19);
    EXPECT_TRUE(cache.aeLock);
    EXPECT_FALSE(cache.faceAe);
    EXPECT_EQ(cache.exposureMode, 3);
    EXPECT_EQ(cache.maeShutter, 40);
    EXPECT_EQ(cache.paeEvBiasWire, -2);
    EXPECT_EQ(cache.saeShutter, 41);
    EXPECT_EQ(cache.aaeEvBiasWire, 5);
    // An ISO of 1600 is cached as 16, a hundredth of the reported value.
    EXPECT_EQ(cache.maeIso, 16);
    EXPECT_EQ(cache.isoLimitFirst, 100u);
    EXPECT_EQ(cache.isoLimitSecond, 6400u);
    EXPECT_EQ(cache.faceFocusState, 1);
    EXPECT_EQ(cache.autoFocusMode, 2);
    EXPECT_EQ(cache.focusPos, 77);
    EXPECT_EQ(cache.afcTrackMode, 1);
    EXPECT_FALSE(cache.moduleActive);
    EXPECT_TRUE(cache.watermark);
    EXPECT_EQ(cache.timelapseDelay, 9u);
    EXPECT_EQ(cache.recordSplitSize, 4);
    EXPECT_EQ(cache.mainVideoEncoderFormat, 1);
    EXPECT_EQ(cache.mainVideoBitrateLevel, 2);
    EXPECT_FALSE(cache.ndiActive);
    EXPECT_TRUE(cache.rtspActive);
    EXPECT_EQ(cache.ndiRtspBitrateLevel, 3);
    EXPECT_EQ(cache.ndiRtspEncoderFormat, 4);
    EXPECT_TRUE(cache.bootFlag);
    EXPECT_EQ(cache.bootValues[2], 9u);
    EXPECT_EQ(cache.usbMode, 2);
    EXPECT_EQ(cache.autoSleepTime, 300u);
    EXPECT_EQ(cache.usbPlugEnabled, 1);
    EXPECT_EQ(cache.hdmiInfo.value, 60u);
    EXPECT_STREQ(reinterpret_cast<const char*>(cache.hdmiInfo.data), "1080p");
    EXPECT_EQ(cache.scheduledSleep.flag, 0);
    EXPECT_EQ(cache.scheduledResume.flag, 1);
    EXPECT_EQ(cache.scheduledResume.value, 6u);
    EXPECT_EQ(cache.scheduledResume.data[0], 1);
    EXPECT_EQ(cache.scheduledResume.data[1], 0);
    EXPECT_EQ(cache.scheduledResume.data[6], 1);
    EXPECT_EQ(cache.systemTime.seconds, 1000u);
    EXPECT_EQ(cache.systemTime.microseconds, 20u);
    EXPECT_EQ(cache.systemTime.zone, -5);
    EXPECT_EQ(cache.systemTimeStampNs, 123);
    EXPECT_EQ(cache.ledEnabled, 1);
    EXPECT_EQ(cache.ledBrightness, 45);
    EXPECT_TRUE(cache.buzzerEnabled);
    EXPECT_EQ(cache.wifiMode, 2);
}

// The code 0x01020308 goes out lowest byte first as 08 03 02 01, after a zero reserved byte and
// the kind (Warning is 1).
TEST(SimEventQuery, AnswerLayout) {
    // reserved 0, kind, code little-endian, data
    EXPECT_EQ(camsim::eventQueryAnswer({camsim::EventKind::Warning, 0x01020308, {0xAA}}),
              (Bytes{0x00, 0x01, 0x08, 0x03, 0x02, 0x01, 0xAA}));
    const Bytes longAnswer = camsim::eventQueryAnswer({camsim::EventKind::Event, 5, Bytes(60, 7)});
    // 60 data bytes still yield a 48-byte answer: the answer is capped at 48, which leaves 42 data
    // bytes after the 6-byte header.
    EXPECT_EQ(longAnswer.size(), 48u);
    // The kind byte for Event is 2.
    EXPECT_EQ(longAnswer[1], 2);
}
