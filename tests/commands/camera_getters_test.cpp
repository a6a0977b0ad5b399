// Every protocol getter of the camera group: the camera's answer bytes turned into typed out-parameters (on
// the MTP link, where nothing answers from the cache), and the network link answering from the cache alone.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "support/fake_target.h"
#include "korvel/commands/camera_commands.h"

namespace korvel {
namespace {

using Bytes = std::vector<uint8_t>;

// Describes one protocol getter under test. It holds the row name and command id, the answer the
// camera sends, the call with its checks, and the request payload the getter must send, which is
// empty unless given.
struct GetterCase {
    const char* name;
    uint16_t cmdId;
    Bytes answer;
    // Calls the getter and checks its outputs against the answer above.
    std::function<void(CameraCommands&)> callAndCheck;
    Bytes request = {};
};

// Built once as a function-local static and shared by the tests below. Multi-byte values in the
// answers are little-endian.
const std::vector<GetterCase>& getterCases() {
    static const std::vector<GetterCase> cases = {
        {"cameraGetMirrorFlipR",
         40,
         {7, 0, 0, 0},
         [](CameraCommands& c) {
             int v = 0;
             ASSERT_EQ(c.cameraGetMirrorFlipR(v), 0);
             EXPECT_EQ(v, 7);
         }},
        {"cameraGetRotationDegree",
         42,
         {0x0E, 0x01, 0, 0},
         [](CameraCommands& c) {
             // 0x010E is 270.
             int v = 0;
             ASSERT_EQ(c.cameraGetRotationDegree(v), 0);
             EXPECT_EQ(v, 270);
         }},
        {"cameraGetWdrR",
         14,
         {2, 0, 0, 0},
         [](CameraCommands& c) {
             int v = 0;
             ASSERT_EQ(c.cameraGetWdrR(v), 0);
             EXPECT_EQ(v, 2);
         }},
        {"cameraGetWdrListR",
         16,
         {0x0A, 3, 1, 2, 3},
         [](CameraCommands& c) {
             // The five preset values are replaced by the three from the list, not added to.
             std::vector<int> v{9, 9, 9, 9, 9};
             ASSERT_EQ(c.cameraGetWdrListR(v), 0);
             EXPECT_EQ(v, (std::vector<int>{1, 2, 3}));
         }},
        {"cameraGetWhiteBalanceR",
         53,
         {1, 0, 0, 0, 0x88, 0x13, 0, 0},
         [](CameraCommands& c) {
             DevWhiteBalanceType t{};
             int v = 0;
             // 0x1388 is 5000, read from the second 32-bit field.
             ASSERT_EQ(c.cameraGetWhiteBalanceR(t, v), 0);
             EXPECT_EQ(t, 1);
             EXPECT_EQ(v, 5000);
         }},
        {"cameraGetWhiteBalanceListR",
         55,
         {0x0A, 2, 4, 5, 0x10, 6, 0x18, 7},
         [](CameraCommands& c) {
             std::vector<int> v;
             int a = 0, b = 0;
             // The list gives {4, 5}, and the two values that follow it go to a and b.
             ASSERT_EQ(c.cameraGetWhiteBalanceListR(v, a, b), 0);
             EXPECT_EQ(v, (std::vector<int>{4, 5}));
             EXPECT_EQ(a, 6);
             EXPECT_EQ(b, 7);
         }},
        {"cameraGetExposureModeR",
         62,
         {2, 0, 0, 0},
         [](CameraCommands& c) {
             int v = 0;
             ASSERT_EQ(c.cameraGetExposureModeR(v), 0);
             EXPECT_EQ(v, 2);
         }},
        {"cameraGetMAEShutterR",
         72,
         {33, 0, 0, 0},
         [](CameraCommands& c) {
             int v = 0;
             ASSERT_EQ(c.cameraGetMAEShutterR(v), 0);
             EXPECT_EQ(v, 33);
         }},
        {"cameraGetSAEShutterR",
         67,
         {34, 0, 0, 0},
         [](CameraCommands& c) {
             int v = 0;
             ASSERT_EQ(c.cameraGetSAEShutterR(v), 0);
             EXPECT_EQ(v, 34);
         }},
        // 6400 hundredths is ISO value 64.
        {"cameraGetMAEIsoR",
         75,
         {0x00, 0x19, 0, 0},
         [](CameraCommands& c) {
             int v = 0;
             ASSERT_EQ(c.cameraGetMAEIsoR(v), 0);
             EXPECT_EQ(v, 64);
         }},
        {"cameraGetISOLimitR",
         56,
         {100, 0, 0, 0, 0, 0x19, 0, 0},
         [](CameraCommands& c) {
             unsigned a = 0, b = 0;
             // Unlike the MAE ISO getter, both limits come back exactly as sent: 100 and 0x1900 =
             // 6400.
             ASSERT_EQ(c.cameraGetISOLimitR(a, b), 0);
             EXPECT_EQ(a, 100u);
             EXPECT_EQ(b, 6400u);
         }},
        // Wire 17 is application EV 8; wire 14 has no pair and reads as its nearest, 17.
        {"cameraGetAAEEvBiasR",
         69,
         {17, 0, 0, 0},
         [](CameraCommands& c) {
             DevAEEvBiasType v{};
             ASSERT_EQ(c.cameraGetAAEEvBiasR(v), 0);
             EXPECT_EQ(v, 8);
         }},
        {"cameraGetPAEEvBiasR",
         64,
         {14, 0, 0, 0},
         [](CameraCommands& c) {
             int v = 0;
             ASSERT_EQ(c.cameraGetPAEEvBiasR(v), 0);
             EXPECT_EQ(v, 8);
         }},
        {"cameraGetAELockR",
         58,
         {2},
         [](CameraCommands& c) {
             bool v = false;
             // An answer byte of 2 still reads as true.
             ASSERT_EQ(c.cameraGetAELockR(v), 0);
             EXPECT_TRUE(v);
         }},
        {"cameraGetFaceAER",
         60,
         {0, 1, 0, 0},
         [](CameraCommands& c) {
             bool v = false;
             ASSERT_EQ(c.cameraGetFaceAER(v), 0);
             EXPECT_TRUE(v);
         }},
        {"cameraGetAutoFocusModeR",
         84,
         {3, 0, 0, 0},
         [](CameraCommands& c) {
             DevAutoFocusType v{};
             ASSERT_EQ(c.cameraGetAutoFocusModeR(v), 0);
             EXPECT_EQ(v, DevAutoFocusManual);
         }},
        {"cameraGetFocusPosR",
         86,
         {0x2C, 0x01, 0, 0},
         [](CameraCommands& c) {
             int v = 0;
             // 0x012C is 300.
             ASSERT_EQ(c.cameraGetFocusPosR(v), 0);
             EXPECT_EQ(v, 300);
         }},
        {"cameraGetAudioVolumeR",
         90,
         {0xFF, 0x7F},
         [](CameraCommands& c) {
             short v = 0;
             // 0x7FFF is 32767, the largest short.
             ASSERT_EQ(c.cameraGetAudioVolumeR(v), 0);
             EXPECT_EQ(v, 32767);
         }},
        {"cameraGetAudioVQETypeR",
         92,
         {3, 0, 0, 0},
         [](CameraCommands& c) {
             DevAudioVQEType v{};
             ASSERT_EQ(c.cameraGetAudioVQETypeR(v), 0);
             EXPECT_EQ(v, 3);
         }},
        {"cameraGetAudioAGCR",
         94,
         {1},
         [](CameraCommands& c) {
             bool v = false;
             ASSERT_EQ(c.cameraGetAudioAGCR(v), 0);
             EXPECT_TRUE(v);
         }},
        {"cameraGetAudioNoiseReduceR",
         96,
         {1, 5, 0, 0, 0},
         [](CameraCommands& c) {
             bool f = false;
             int l = 0;
             ASSERT_EQ(c.cameraGetAudioNoiseReduceR(f, l), 0);
             EXPECT_TRUE(f);
             EXPECT_EQ(l, 5);
         }},
        {"cameraGetAudioAuxInputTypeR",
         98,
         {2, 0, 0, 0},
         [](CameraCommands& c) {
             DevAudioAuxInputType v{};
             ASSERT_EQ(c.cameraGetAudioAuxInputTypeR(v), 0);
             EXPECT_EQ(v, 2);
         }},
        {"cameraGetAudioSourceR", 100, Bytes(33, 0x5A),
         [](CameraCommands& c) {
             DevAudioInputSource v;
             // All 33 answer bytes land in data, checked at its first and last index.
             ASSERT_EQ(c.cameraGetAudioSourceR(v), 0);
             EXPECT_EQ(v.data[0], 0x5A);
             EXPECT_EQ(v.data[32], 0x5A);
         }},
        {"cameraGetAudioSourceMuteR",
         102,
         {1},
         [](CameraCommands& c) {
             bool v = false;
             ASSERT_EQ(c.cameraGetAudioSourceMuteR(v), 0);
             EXPECT_TRUE(v);
         }},
        {"cameraGetSelectedAudioSourceR",
         104,
         {9},
         [](CameraCommands& c) {
             unsigned char v = 0;
             ASSERT_EQ(c.cameraGetSelectedAudioSourceR(v), 0);
             EXPECT_EQ(v, 9);
         }},
        {"cameraGetDelayTimeInTimelapse",
         11,
         {5, 0, 0, 0},
         [](CameraCommands& c) {
             unsigned v = 0;
             ASSERT_EQ(c.cameraGetDelayTimeInTimelapse(v), 0);
             EXPECT_EQ(v, 5u);
         }},
        {"cameraGetRecordSplitSizeR",
         22,
         {2, 0, 0, 0},
         [](CameraCommands& c) {
             DevVideoSplitSizeType v{};
             ASSERT_EQ(c.cameraGetRecordSplitSizeR(v), 0);
             EXPECT_EQ(v, 2);
         }},
        {"cameraGetMainVideoEncoderFormatR",
         24,
         {1, 0, 0, 0},
         [](CameraCommands& c) {
             DevVideoEncoderFormat v{};
             ASSERT_EQ(c.cameraGetMainVideoEncoderFormatR(v), 0);
             EXPECT_EQ(v, 1);
         }},
        {"cameraGetMainVideoBitrateLevelR",
         26,
         {3, 0, 0, 0},
         [](CameraCommands& c) {
             DevVideoBitLevelType v{};
             ASSERT_EQ(c.cameraGetMainVideoBitrateLevelR(v), 0);
             EXPECT_EQ(v, 3);
         }},
        {"cameraGetModuleActiveR",
         29,
         {1},
         [](CameraCommands& c) {
             bool v = false;
             // The module type 4 goes out as the request payload, matching the case's last field
             // {4, 0, 0, 0}.
             ASSERT_EQ(c.cameraGetModuleActiveR(DevActivateModuleType(4), v), 0);
             EXPECT_TRUE(v);
         },
         {4, 0, 0, 0}},
        {"cameraGetNdiRtspBitrateLevelR",
         32,
         {2, 0, 0, 0},
         [](CameraCommands& c) {
             DevVideoBitLevelType v{};
             ASSERT_EQ(c.cameraGetNdiRtspBitrateLevelR(v), 0);
             EXPECT_EQ(v, 2);
         }},
        {"cameraGetNdiRtspEncoderFormatR",
         34,
         {2, 0, 0, 0},
         [](CameraCommands& c) {
             DevVideoEncoderFormat v{};
             ASSERT_EQ(c.cameraGetNdiRtspEncoderFormatR(v), 0);
             EXPECT_EQ(v, 2);
         }},
        {"cameraGetSelectNdiOrRtspR",
         36,
         {1, 0, 0, 0},
         [](CameraCommands& c) {
             RtspOrNdiEnabled v{};
             ASSERT_EQ(c.cameraGetSelectNdiOrRtspR(v), 0);
             EXPECT_EQ(v, RtspOrNdiNdi);
         }},
        {"cameraGetHdmiInfoR",
         49,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0x78, 0x56, 0x34, 0x12},
         [](CameraCommands& c) {
             HdmiInfo v;
             // Sixteen bytes fill data, and the next four give value 0x12345678.
             ASSERT_EQ(c.cameraGetHdmiInfoR(v), 0);
             EXPECT_EQ(v.data[15], 16);
             EXPECT_EQ(v.value, 0x12345678u);
         }},
        {"cameraGetWatermarkAttributeR",
         51,
         {0, 0, 1, 0},
         [](CameraCommands& c) {
             bool v = false;
             ASSERT_EQ(c.cameraGetWatermarkAttributeR(v), 0);
             EXPECT_TRUE(v);
         }},
        {"cameraGetBootStatus",
         18,
         {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0},
         [](CameraCommands& c) {
             bool f = false;
             unsigned a = 0, b = 0, d = 0;
             // Four 32-bit fields: the flag, then three values.
             ASSERT_EQ(c.cameraGetBootStatus(f, a, b, d), 0);
             EXPECT_TRUE(f);
             EXPECT_EQ(a, 2u);
             EXPECT_EQ(b, 3u);
             EXPECT_EQ(d, 4u);
         }},
        {"cameraGetUSBModeR",
         105,
         {1, 0, 0, 0},
         [](CameraCommands& c) {
             DevUSBModeType v{};
             ASSERT_EQ(c.cameraGetUSBModeR(v), 0);
             EXPECT_EQ(v, 1);
         }},
        {"cameraGetSystemTimeR",
         109,
         {1, 0, 0, 0, 2, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF},
         [](CameraCommands& c) {
             unsigned s = 0, u = 0;
             int z = 0;
             // The zone field 0xFFFFFFFE reads as signed -2.
             ASSERT_EQ(c.cameraGetSystemTimeR(s, u, z), 0);
             EXPECT_EQ(s, 1u);
             EXPECT_EQ(u, 2u);
             EXPECT_EQ(z, -2);
         }},
        {"cameraGetAutoSleepTimeR",
         111,
         {0x58, 0x02, 0, 0},
         [](CameraCommands& c) {
             unsigned v = 0;
             // 0x0258 is 600.
             ASSERT_EQ(c.cameraGetAutoSleepTimeR(v), 0);
             EXPECT_EQ(v, 600u);
         }},
        {"cameraGetUsbPlugEnabledR",
         113,
         {1, 0, 0, 0},
         [](CameraCommands& c) {
             DevUsbPlugStatus v{};
             ASSERT_EQ(c.cameraGetUsbPlugEnabledR(v), 0);
             EXPECT_EQ(v, 1);
         }},
        {"cameraGetScheduledSleepR", 116,
         [] {
             // A 21-byte answer: data[0] comes from byte 0, value from the 32-bit field at offset
             // 16, and flag from byte 20.
             Bytes b(21, 0);
             b[0] = 3;
             b[16] = 9;
             b[20] = 1;
             return b;
         }(),
         [](CameraCommands& c) {
             DevScheduledInfo v;
             ASSERT_EQ(c.cameraGetScheduledSleepR(v), 0);
             EXPECT_EQ(v.data[0], 3);
             EXPECT_EQ(v.value, 9u);
             EXPECT_EQ(v.flag, 1);
         }},
        {"cameraGetScheduledResumeR", 118,
         [] {
             Bytes b(21, 0);
             b[20] = 2;
             return b;
         }(),
         [](CameraCommands& c) {
             DevScheduledInfo v;
             ASSERT_EQ(c.cameraGetScheduledResumeR(v), 0);
             EXPECT_EQ(v.flag, 2);
         }},
    };
    return cases;
}

// Runs every case on the MTP link. Each getter must send one synchronous request with command set
// 1, its own command id, the expected payload and a row name equal to the case name.
TEST(CameraGetters, EachReadsItsAnswerIntoTypedOutputs) {
    for (const GetterCase& c : getterCases()) {
        SCOPED_TRACE(c.name);
        test::FakeTarget target;
        target.mode = kModeMtp;
        // The reply's first field carries the answer length.
        target.replies.push_back({static_cast<uint8_t>(c.answer.size()), c.answer});
        CameraCommands commands(target);
        c.callAndCheck(commands);
        ASSERT_EQ(target.sent.size(), 1u);
        EXPECT_EQ(target.sent[0].how, "sync");
        EXPECT_EQ(target.sent[0].request.row.cmdId, c.cmdId);
        EXPECT_EQ(target.sent[0].request.row.cmdSet, 1);
        EXPECT_EQ(target.sent[0].request.payload, c.request);
        EXPECT_STREQ(target.sent[0].request.row.name, c.name);
    }
}

TEST(CameraGetters, FailedAnswersAreMinusOneWithTheOperationsText) {
    for (const GetterCase& c : getterCases()) {
        test::FakeTarget target;
        target.mode = kModeMtp;
        // Result byte 254 is -2 as an int8_t.
        target.replies.push_back({254, {}});
        CameraCommands commands(target);
        test::LogCapture log;
        // The case's own check of a 0 result is the one that must fail.
        ::testing::TestPartResultArray failures;
        {
            ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
            c.callAndCheck(commands);
        }
        EXPECT_EQ(failures.size(), 1) << c.name;
        EXPECT_TRUE(log.contains(std::string("error occurred in ") + c.name + ", ret_val = -2", 100))
            << c.name;
    }
}

TEST(CameraGetters, UndecodableListsSayParseMessageFailed) {
    test::FakeTarget target;
    target.mode = kModeNet;
    // The network link does not answer these lists from the cache, so both replies are consumed.
    // Bytes that cannot be decoded make each getter return -1, log the parse failure and leave
    // values as it was.
    target.replies.push_back({2, {0x0A, 9}});
    target.replies.push_back({2, {0x0A, 9}});
    CameraCommands commands(target);
    test::LogCapture log;
    std::vector<int> values{1};
    int a = 0, b = 0;
    EXPECT_EQ(commands.cameraGetWdrListR(values), -1);
    EXPECT_EQ(commands.cameraGetWhiteBalanceListR(values, a, b), -1);
    EXPECT_EQ(values, std::vector<int>{1});
    EXPECT_EQ(log.count("parse message failed"), 2);
}

TEST(CameraGetters, CachedOnNetSendNothing) {
    test::FakeTarget target;
    target.mode = kModeNet;
    CommandCache& cache = target.cache;
    // Every cached getter on the network answers from target.cache and no request is sent. Each
    // comma expression calls the getter and then yields its output.
    cache.mirrorFlip = 1, cache.rotationDegree = 90, cache.wdrState = 1, cache.whiteBalanceType = 0;
    cache.whiteBalanceValue = 4500, cache.exposureMode = 2, cache.maeShutter = 30, cache.saeShutter = 31;
    // The AE EV biases are stored as wire values: 25 reads as 0 and 1 reads as 9.
    cache.maeIso = 64, cache.isoLimitFirst = 1, cache.isoLimitSecond = 2, cache.aaeEvBiasWire = 25;
    cache.paeEvBiasWire = 1, cache.aeLock = true, cache.faceAe = true, cache.autoFocusMode = 2,
    cache.focusPos = 77;
    cache.timelapseDelay = 3, cache.recordSplitSize = 4, cache.mainVideoEncoderFormat = 5;
    cache.mainVideoBitrateLevel = 6, cache.ndiRtspBitrateLevel = 7, cache.ndiRtspEncoderFormat = 8;
    cache.moduleActive = true, cache.rtspActive = true, cache.hdmiInfo.value = 11, cache.watermark = true;
    cache.bootFlag = true, cache.bootValues[2] = 12, cache.usbMode = 13, cache.autoSleepTime = 14;
    cache.usbPlugEnabled = 15, cache.scheduledSleep.flag = 16, cache.scheduledResume.flag = 17;
    CameraCommands c(target);

    int i = 0;
    bool f = false;
    unsigned u1 = 0, u2 = 0, u3 = 0;
    EXPECT_EQ((c.cameraGetMirrorFlipR(i), i), 1);
    EXPECT_EQ((c.cameraGetRotationDegree(i), i), 90);
    EXPECT_EQ((c.cameraGetWdrR(i), i), 1);
    DevWhiteBalanceType wb{};
    c.cameraGetWhiteBalanceR(wb, i);
    EXPECT_EQ(wb, 0);
    EXPECT_EQ(i, 4500);
    EXPECT_EQ((c.cameraGetExposureModeR(i), i), 2);
    EXPECT_EQ((c.cameraGetMAEShutterR(i), i), 30);
    EXPECT_EQ((c.cameraGetSAEShutterR(i), i), 31);
    EXPECT_EQ((c.cameraGetMAEIsoR(i), i), 64);
    c.cameraGetISOLimitR(u1, u2);
    EXPECT_EQ(u2, 2u);
    DevAEEvBiasType ev{};
    EXPECT_EQ((c.cameraGetAAEEvBiasR(ev), ev), 0);
    EXPECT_EQ((c.cameraGetPAEEvBiasR(i), i), 9);
    EXPECT_TRUE((c.cameraGetAELockR(f), f));
    EXPECT_TRUE((c.cameraGetFaceAER(f), f));
    DevAutoFocusType af{};
    EXPECT_EQ((c.cameraGetAutoFocusModeR(af), af), 2);
    EXPECT_EQ((c.cameraGetFocusPosR(i), i), 77);
    EXPECT_EQ((c.cameraGetDelayTimeInTimelapse(u1), u1), 3u);
    DevVideoSplitSizeType split{};
    EXPECT_EQ((c.cameraGetRecordSplitSizeR(split), split), 4);
    DevVideoEncoderFormat format{};
    EXPECT_EQ((c.cameraGetMainVideoEncoderFormatR(format), format), 5);
    EXPECT_EQ((c.cameraGetNdiRtspEncoderFormatR(format), format), 8);
    DevVideoBitLevelType level{};
    EXPECT_EQ((c.cameraGetMainVideoBitrateLevelR(level), level), 6);
    EXPECT_EQ((c.cameraGetNdiRtspBitrateLevelR(level), level), 7);
    // With these cache values, module type 1 reads as active and type 2 as inactive.
    EXPECT_TRUE((c.cameraGetModuleActiveR(DevActivateModuleType(1), f), f));
    EXPECT_FALSE((c.cameraGetModuleActiveR(DevActivateModuleType(2), f), f));
    RtspOrNdiEnabled selection{};
    EXPECT_EQ((c.cameraGetSelectNdiOrRtspR(selection), selection), RtspOrNdiRtsp);
    HdmiInfo hdmi;
    EXPECT_EQ((c.cameraGetHdmiInfoR(hdmi), hdmi.value), 11u);
    EXPECT_TRUE((c.cameraGetWatermarkAttributeR(f), f));
    c.cameraGetBootStatus(f, u1, u2, u3);
    EXPECT_TRUE(f);
    EXPECT_EQ(u3, 12u);
    DevUSBModeType usbMode{};
    EXPECT_EQ((c.cameraGetUSBModeR(usbMode), usbMode), 13);
    EXPECT_EQ((c.cameraGetAutoSleepTimeR(u1), u1), 14u);
    DevUsbPlugStatus plug{};
    EXPECT_EQ((c.cameraGetUsbPlugEnabledR(plug), plug), 15);
    DevScheduledInfo schedule;
    EXPECT_EQ((c.cameraGetScheduledSleepR(schedule), schedule.flag), 16);
    EXPECT_EQ((c.cameraGetScheduledResumeR(schedule), schedule.flag), 17);
    DevAFCType afc{};
    // afcTrackMode is set after c is built and is still read, so the cache is read at call time
    // rather than copied when c is constructed.
    cache.afcTrackMode = 3;
    EXPECT_EQ((c.cameraGetAFCTrackModeR(afc), afc), 3);
    EXPECT_TRUE(target.sent.empty());

    // Values 0 and 2 of a cached state read as 0; only 1 reads as on.
    cache.wdrState = 2;
    EXPECT_EQ((c.cameraGetWdrR(i), i), 0);
}

} // namespace
} // namespace korvel
