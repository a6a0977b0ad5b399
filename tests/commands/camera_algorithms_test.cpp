// The operations that choose a path by link and product, or convert values: USB alternatives, exposure,
// focus, zoom ratio, clock, log preparation, ranges and pan/tilt moves.
#include <gtest/gtest.h>

#include "fake_uvc_device.h"
#include "korvel/base/bytes.h"
#include "korvel/base/clock.h"
#include "korvel/commands/camera_commands.h"
#include "korvel/commands/image_param_ranges.h"
#include "support/fake_target.h"

namespace korvel {
namespace {

using Bytes = std::vector<uint8_t>;

// Attaches a FakeUvcDevice to the target's UVC protocol so that standard-control calls are
// recorded as strings in device.calls, and builds CameraCommands over the FakeTarget. Members
// initialize in declaration order, so target exists before c is bound to it.
class CameraAlgorithms : public ::testing::Test {
protected:
    // Time runs at a hundredth of its scale during each test. The device's call list is cleared
    // after attaching and acquiring interfaces, so the expectations see only the calls the test
    // itself causes.
    void SetUp() override {
        Clock::setTimeScaleForTesting(0.01);
        target.uvcProtocol.attach(&device, "cam");
        target.uvcProtocol.acquireInterfaces();
        device.calls.clear();
    }
    // Puts the time scale back to 1.0 so that tests run after this fixture use normal time.
    void TearDown() override { Clock::setTimeScaleForTesting(1.0); }
    // The commands read the link mode and product type on each call, so a test can switch links
    // and keep using the same c.
    void useLink(int mode, int product) {
        target.mode = mode;
        target.product = product;
    }

    test::FakeUvcDevice device;
    test::FakeTarget target;
    CameraCommands c{target};
    test::LogCapture log;
};

TEST_F(CameraAlgorithms, UsbTakesTheStandardControlsAndSendsNothing) {
    useLink(kModeUsb, 2);
    ASSERT_EQ(c.cameraSetImageBrightnessR(10), 0);
    ASSERT_EQ(c.cameraSetImageSharpR(11), 0);
    ASSERT_EQ(c.cameraSetMAEIsoR(4), 0);
    ASSERT_EQ(c.cameraSetWhiteBalanceR(DevWhiteBalanceAuto, 4000), 0);
    ASSERT_EQ(c.cameraSetPAEEvBiasR(-1), 0);
    ASSERT_EQ(c.cameraSetPAEEvBiasR(3), 0);
    ASSERT_EQ(c.cameraSetAntiFlickR(2), 0);
    // On USB these setters go to the standard proc-amp and power-line controls. Each recorded call
    // carries the control index, the value and a trailing field, and target.sent staying empty
    // shows that nothing goes through the protocol.
    EXPECT_EQ(device.calls,
              (std::vector<std::string>{"procAmpSet 0 10 2", "procAmpSet 4 11 2", "procAmpSet 9 4 2",
                                        "procAmpSet 7 4000 1", "procAmpSet 8 -1 1", "procAmpSet 8 3 2",
                                        "powerLineFrequencySet 2"}));
    EXPECT_TRUE(target.sent.empty());

    int value = 0;
    // The EV getter returns the device value, 3, while the control is manual, and -1 once the
    // control's flags say automatic.
    ASSERT_EQ(c.cameraGetPAEEvBiasR(value), 0);
    EXPECT_EQ(value, 3);
    device.procAmpControls[8].flags = platform::kControlFlagAuto;
    ASSERT_EQ(c.cameraGetPAEEvBiasR(value), 0);
    EXPECT_EQ(value, -1);
    DevWhiteBalanceType type{};
    // With a manual flag, the white-balance control reads back as DevWhiteBalanceManual with the
    // stored 4000.
    device.procAmpControls[7].flags = platform::kControlFlagManual;
    ASSERT_EQ(c.cameraGetWhiteBalanceR(type, value), 0);
    EXPECT_EQ(type, DevWhiteBalanceManual);
    EXPECT_EQ(value, 4000);
    ASSERT_EQ(c.cameraGetImageSharpR(value), 0);
    EXPECT_EQ(value, 11);
    EXPECT_TRUE(target.sent.empty());
}

TEST_F(CameraAlgorithms, UsbExtensionUnitFormsDependOnTheProduct) {
    useLink(kModeUsb, 0);
    ASSERT_EQ(c.cameraSetWdrR(5), 0);
    ASSERT_EQ(c.cameraSetAudioAGCR(true), 0);
    ASSERT_EQ(c.cameraSetAudioNoiseReduceR(true, 7), 0);
    ASSERT_EQ(c.cameraSetAudioNoiseReduceR(false, 7), 0);
    ASSERT_EQ(c.cameraSetFaceAER(0x101), 0);
    ASSERT_EQ(target.xuWrites.size(), 5u);
    // Only the first three bytes of each block are compared. Turning noise reduction off sends
    // level 0 instead of the requested 7.
    const Bytes heads[] = {{0x01, 1, 1}, {0x17, 1, 1}, {0x0A, 1, 7}, {0x0A, 1, 0}, {0x03, 1, 1}};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_TRUE(std::equal(heads[i].begin(), heads[i].end(), target.xuWrites[i].second.begin())) << i;
    // The audio gain setter logs under an extension-unit name, with selector 0x17 printed as 23.
    // Noise reduction logs under its own name, with 0x0A printed as 10.
    EXPECT_TRUE(log.contains("cameraSetAudioAutoGainU 23 successfully", 400));
    EXPECT_TRUE(log.contains("cameraSetAudioNoiseReduceR 10 successfully", 400));
    EXPECT_TRUE(target.sent.empty());

    // Product type 3 keeps the protocol on USB for these, except face AE.
    useLink(kModeUsb, 3);
    // For product 3 the same three setters go through the protocol as commands 15, 95 and 97, with
    // no extension-unit write.
    ASSERT_EQ(c.cameraSetWdrR(5), 0);
    ASSERT_EQ(c.cameraSetAudioAGCR(true), 0);
    ASSERT_EQ(c.cameraSetAudioNoiseReduceR(true, 7), 0);
    ASSERT_EQ(target.sent.size(), 3u);
    EXPECT_EQ(target.sent[0].request.row.cmdId, 15);
    EXPECT_EQ(target.sent[1].request.row.cmdId, 95);
    EXPECT_EQ(target.sent[2].request.row.cmdId, 97);
}

TEST_F(CameraAlgorithms, ExtensionUnitFormsOffUsbFailWithTheirText) {
    useLink(kModeNet, 0);
    target.xuResult = -1; // the target refuses off USB
    // Off USB, the extension-unit setter still tries the write. The refusal gives -1 and a failure
    // line that names selector 20.
    EXPECT_EQ(c.cameraSetImageFlipHorizonU(1), -1);
    EXPECT_TRUE(log.contains("cameraSetImageFlipHorizonU 20 failed", 100));
}

TEST_F(CameraAlgorithms, ImageGettersOffUsbAnswerForProductThreeOnly) {
    target.cache.hue = 12;
    target.status[30] = 0x20; // anti-flicker value 2 in bits 4-5
    useLink(kModeNet, 3);
    int value = 0;
    // Product 3 on the network answers hue from the cache and anti-flicker from status byte 30.
    // Product 0 on MTP returns -1 for both without sending a request.
    ASSERT_EQ(c.cameraGetImageHueR(value), 0);
    EXPECT_EQ(value, 12);
    ASSERT_EQ(c.cameraGetAntiFlickR(value), 0);
    EXPECT_EQ(value, 2);
    useLink(kModeMtp, 0);
    EXPECT_EQ(c.cameraGetImageHueR(value), -1);
    EXPECT_EQ(c.cameraGetAntiFlickR(value), -1);
    EXPECT_TRUE(target.sent.empty());
}

TEST_F(CameraAlgorithms, AbsoluteExposureOnUsbByProductAndFirmware) {
    // Product 0: the standard control with the step of the code; a missing code 12 is the first pair's -13.
    useLink(kModeUsb, 0);
    // Code 12 goes out as -13 and code 21 as -9. A false second argument gives a trailing 2 and
    // true gives 1.
    ASSERT_EQ(c.cameraSetExposureAbsolute(12, false), 0);
    ASSERT_EQ(c.cameraSetExposureAbsolute(21, true), 0);
    EXPECT_EQ(device.calls,
              (std::vector<std::string>{"cameraControlSet 4 -13 2", "cameraControlSet 4 -9 1"}));
    // A manual device value of -6 reads back as code 29, with automatic exposure off.
    device.cameraControls[4] = {-6, platform::kControlFlagManual, {}};
    int code = 0;
    bool autoExposure = true;
    ASSERT_EQ(c.cameraGetExposureAbsolute(code, autoExposure), 0);
    EXPECT_EQ(code, 29);
    EXPECT_FALSE(autoExposure);

    // Product 2 with status version 31: command 5 with auto + 1 and the denominator (code 12: 1).
    useLink(kModeUsb, 2);
    target.status[0] = 31;
    // Code 12 with auto on gives {2, 1, 0, 0, 0}: byte 0 is 1 + 1, followed by the denominator 1
    // as little-endian. Code 33 with auto off gives {1, 0x4A, 0x01, 0, 0}, a denominator of 0x014A
    // = 330.
    ASSERT_EQ(c.cameraSetExposureAbsolute(12, true), 0);
    ASSERT_EQ(c.cameraSetExposureAbsolute(33, false), 0);
    EXPECT_EQ(target.sent[0].request.row.cmdId, 5);
    EXPECT_EQ(target.sent[0].request.payload, (Bytes{2, 1, 0, 0, 0}));
    EXPECT_EQ(target.sent[1].request.payload, (Bytes{1, 0x4A, 0x01, 0, 0}));

    // Command 6: byte 0 not 1 means automatic; the denominator at 1 maps back to its code.
    target.replies.push_back({5, {2, 0xF4, 0x01, 0, 0}});
    ASSERT_EQ(c.cameraGetExposureAbsolute(code, autoExposure), 0);
    EXPECT_EQ(code, 35);
    EXPECT_TRUE(autoExposure);
    EXPECT_EQ(target.sent.back().request.row.cmdId, 6);
}

TEST_F(CameraAlgorithms, AbsoluteExposureOffUsbGoesThroughModeAndShutter) {
    useLink(kModeNet, 2);
    target.cache.exposureMode = 2;
    target.cache.maeShutter = 28;
    int code = 0;
    bool autoExposure = false;
    // With exposure mode 2 cached, the getter reports automatic exposure and the cached manual
    // shutter 28, without any request.
    ASSERT_EQ(c.cameraGetExposureAbsolute(code, autoExposure), 0);
    EXPECT_TRUE(autoExposure);
    EXPECT_EQ(code, 28);
    EXPECT_TRUE(target.sent.empty());

    // Switching to manual sends command 63 with mode 1, then command 73 with code 30 as a 32-bit
    // little-endian value.
    ASSERT_EQ(c.cameraSetExposureAbsolute(30, false), 0);
    ASSERT_EQ(target.sent.size(), 2u);
    EXPECT_EQ(target.sent[0].request.row.cmdId, 63);
    EXPECT_EQ(target.sent[0].request.payload, (Bytes{1, 0, 0, 0}));
    EXPECT_EQ(target.sent[1].request.row.cmdId, 73);
    EXPECT_EQ(target.sent[1].request.payload, (Bytes{30, 0, 0, 0}));

    // Already automatic: nothing to change, and success is 0 (not the mode read).
    target.sent.clear();
    EXPECT_EQ(c.cameraSetExposureAbsolute(30, true), 0);
    EXPECT_TRUE(target.sent.empty());
}

TEST_F(CameraAlgorithms, ExposureRangeFromCommandSevenIsConvertedAndKept) {
    useLink(kModeUsb, 2);
    target.status[0] = 40;
    // step 1; minimum 1 (code 10), maximum 3900 (nearest 4000: code 44), default 290 (tie 250/330: code 32).
    target.replies.push_back({13, {1, 1, 0, 0, 0, 0x3C, 0x0F, 0, 0, 0x22, 0x01, 0, 0}});
    UvcParamRange range;
    ASSERT_EQ(c.cameraGetRangeExposureAbsolute(range), 0);
    EXPECT_EQ(range.min, 10);
    EXPECT_EQ(range.max, 44);
    EXPECT_EQ(range.step, 1);
    EXPECT_EQ(range.def, 32);
    EXPECT_EQ(range.flags, 0);
    EXPECT_TRUE(log.contains("cameraGetRangeExposureAbsolute: 10 44 1 32 0", 400));
    // The second call sends nothing, so the converted range from the first request is kept.
    ASSERT_EQ(c.cameraGetRangeExposureAbsolute(range), 0);
    EXPECT_EQ(target.sent.size(), 1u);
}

TEST_F(CameraAlgorithms, ExposureRangeFromTheStandardControlIsConvertedEveryTime) {
    useLink(kModeUsb, 0);
    device.cameraControls[4].range = {-13, -1, 1, -6, 3};
    UvcParamRange range;
    // The device range -13..-1 with default -6 converts to codes 10..45 and 29. The device is
    // asked again on every call rather than the result being kept.
    ASSERT_EQ(c.cameraGetRangeExposureAbsolute(range), 0);
    EXPECT_EQ(range.min, 10);
    EXPECT_EQ(range.max, 45);
    EXPECT_EQ(range.def, 29);
    ASSERT_EQ(c.cameraGetRangeExposureAbsolute(range), 0);
    EXPECT_EQ(device.calls, (std::vector<std::string>{"cameraControlRange 4", "cameraControlRange 4"}));
}

TEST_F(CameraAlgorithms, AbsoluteFocusFollowsTheAutoFocusMode) {
    useLink(kModeNet, 3);
    target.cache.autoFocusMode = 1;
    // With auto-focus mode 1 cached, a manual absolute focus first sends command 85 with mode 3,
    // then command 87 with position 120.
    ASSERT_EQ(c.cameraSetFocusAbsolute(120, false), 0);
    ASSERT_EQ(target.sent.size(), 2u);
    EXPECT_EQ(target.sent[0].request.row.cmdId, 85);
    EXPECT_EQ(target.sent[0].request.payload, (Bytes{3, 0, 0, 0}));
    EXPECT_EQ(target.sent[1].request.row.cmdId, 87);
    EXPECT_EQ(target.sent[1].request.payload, (Bytes{120, 0, 0, 0}));

    int position = 5;
    bool autoFocus = false;
    // The cache still holds mode 1, which reads as auto focus, so position keeps the caller's 5.
    ASSERT_EQ(c.cameraGetFocusAbsolute(position, autoFocus), 0);
    EXPECT_TRUE(autoFocus);
    EXPECT_EQ(position, 5);

    // Off the network the mode is asked; a failure shows both texts.
    useLink(kModeMtp, 3);
    // No reply is queued, so the mode query fails with -3. The setter logs both lines and returns
    // -1.
    EXPECT_EQ(c.cameraSetFocusAbsolute(1, true), -1);
    EXPECT_TRUE(log.contains("error occurred in cameraGetAutoFocusModeR, ret_val = -3", 100));
    EXPECT_TRUE(log.contains("get auto focus mode failed", 100));

    useLink(kModeUsb, 0);
    // On USB with product 0, standard control 6 takes the position, with a trailing 1 when auto is
    // true.
    ASSERT_EQ(c.cameraSetFocusAbsolute(40, true), 0);
    EXPECT_EQ(device.calls.back(), "cameraControlSet 6 40 1");
}

TEST_F(CameraAlgorithms, ZoomRatioOnUsbUsesTheZoomControlRange) {
    useLink(kModeUsb, 0);
    // Zoom control 3 spans 100..400. Ratio 1.5 maps to 100 + 0.5 * 300 = 250, and a read of 400
    // gives 2.0; the range is requested once, before the set.
    device.cameraControls[3] = {250, platform::kControlFlagManual, {100, 400, 1, 100, 2}};
    ASSERT_EQ(c.cameraSetZoomAbsoluteR(1.5f), 0);
    float ratio = 0;
    device.cameraControls[3].value = 400;
    ASSERT_EQ(c.cameraGetZoomAbsoluteR(ratio), 0);
    EXPECT_FLOAT_EQ(ratio, 2.0f);
    EXPECT_EQ(device.calls, (std::vector<std::string>{"cameraControlRange 3", "cameraControlSet 3 250 2",
                                                      "cameraControlGet 3"}));
    // normalizedZoom turns a position into a percent of the kept range. For example, (250 - 100) *
    // 100 / 300 = 50, and 500 lies past the maximum, so it stops at 100.
    EXPECT_EQ(c.normalizedZoom(250), 50);
    EXPECT_EQ(c.normalizedZoom(500), 100);
}

// Builds a full-size range answer that is zero except for the zoom minimum and maximum at offsets
// 36 and 40 and the same gain at offsets 164 and 168, all written little-endian.
Bytes rangesAnswer(int32_t zoomMin, int32_t zoomMax, int32_t gain) {
    Bytes answer(kImageParamRangeAnswerSize, 0);
    auto put = [&](size_t at, int32_t v) { putLe32(answer.data() + at, static_cast<uint32_t>(v)); };
    put(36, zoomMin);
    put(40, zoomMax);
    put(164, gain);
    put(168, gain);
    return answer;
}

TEST_F(CameraAlgorithms, RangesOffUsbComeFromOneRequestAndAreKept) {
    useLink(kModeNet, 3);
    const Bytes answer = rangesAnswer(0, 100, 6400);
    // The engine reports the 260-byte payload's length modulo 128.
    target.replies.push_back({static_cast<uint8_t>(answer.size() % 128), answer});
    UvcParamRange range;
    // The hue, ISO and zoom ranges all come from the single command 125 request with an empty
    // payload, and the standard controls are never called.
    ASSERT_EQ(c.cameraGetRangeImageHueR(range), 0);
    EXPECT_TRUE(range.valid);
    ASSERT_EQ(c.cameraGetRangeMAEIsoR(range), 0);
    // A gain of 6400 reads as ISO 64 at both ends of the range.
    EXPECT_EQ(range.min, 64);
    EXPECT_EQ(range.max, 64);
    ASSERT_EQ(c.cameraGetRangeZoomAbsoluteR(range), 0);
    EXPECT_EQ(range.max, 100);
    // With the answer's zoom range of 0..100, position 25 is 25 percent.
    EXPECT_EQ(c.normalizedZoom(25), 25);
    ASSERT_EQ(target.sent.size(), 1u);
    EXPECT_EQ(target.sent[0].request.row.cmdId, 125);
    EXPECT_TRUE(target.sent[0].request.payload.empty());
    EXPECT_TRUE(device.calls.empty());

    // A failed request leaves the table empty for the next try.
    test::FakeTarget silent;
    silent.mode = kModeMtp;
    CameraCommands other(silent);
    EXPECT_EQ(other.cameraGetRangeFocusAbsolute(range), -1);
    EXPECT_TRUE(log.contains("error occurred in cameraGetImageParamRange, ret_val = -3", 100));
    EXPECT_EQ(other.normalizedZoom(50), 0);
    EXPECT_EQ(silent.sent.size(), 2u);
}

TEST_F(CameraAlgorithms, CommandFortyFourIsOnlyForOtherLinks) {
    useLink(kModeNet, 3);
    // The camera's own zoom range: 100 (1x) to 400.
    target.uvcProtocol.ranges()[RangeKind::ZoomAbsolute] = {100, 400, 1, 100, 0, true};
    target.status[20] = 50;
    float ratio = 0;
    ASSERT_EQ(c.cameraGetZoomAbsoluteR(ratio), 0);
    EXPECT_FLOAT_EQ(ratio, 1.5f);
    // Ratio 2.0 maps to position 400, sent little-endian as 0x90 0x01 in the second 32-bit field.
    ASSERT_EQ(c.cameraSetZoomAbsoluteR(2.0f), 0);
    ASSERT_EQ(target.sent.size(), 1u);
    EXPECT_EQ(target.sent[0].request.row.cmdId, 45);
    EXPECT_EQ(target.sent[0].request.payload, (Bytes{0, 0, 0, 0, 0x90, 0x01, 0, 0}));
}

TEST_F(CameraAlgorithms, ZoomRatioReadsBackAsSetOnEveryLink) {
    // A camera reports its zoom as the percentage of its range the position set stands for. With the range
    // 100..400 the percentage used to be fed into the position formula, so no ratio above 1.0 came back.
    struct Range {
        int32_t min, max;
    };
    // For each range and ratio, the position that was sent is turned into the percent the camera
    // would report. That percent is stored in status byte 20 and read back through the getter.
    for (const Range r : {Range{100, 400}, Range{100, 1000}}) {
        for (float set : {1.0f, 1.25f, 1.5f, 2.0f}) {
            SCOPED_TRACE(testing::Message() << r.min << ".." << r.max << " ratio " << set);
            for (int mode : {kModeNet, kModeMtp}) {
                useLink(mode, 3);
                target.uvcProtocol.ranges()[RangeKind::ZoomAbsolute] = {r.min, r.max, 1, r.min, 0, true};
                target.sent.clear();
                ASSERT_EQ(c.cameraSetZoomAbsoluteR(set), 0);
                ASSERT_EQ(target.sent.size(), 1u);
                // The position is the second 32-bit field of the payload, at offset 4.
                const int64_t position = getLe32(target.sent[0].request.payload.data() + 4);
                const int64_t percent = (position - r.min) * 100 / (r.max - r.min);
                target.status[20] = static_cast<uint8_t>(percent);
                float got = 0;
                ASSERT_EQ(c.cameraGetZoomAbsoluteR(got), 0);
                // The status byte carries whole percent.
                EXPECT_NEAR(got, set, 0.01 * 3 * (r.max - r.min) / 300.0 / 3 + 1e-4);
            }
            useLink(kModeUsb, 0);
            // On USB, the zoom control supplies the range, and the value read back is taken from
            // the last recorded set call.
            device.cameraControls[3] = {r.min, platform::kControlFlagManual, {r.min, r.max, 1, r.min, 2}};
            ASSERT_EQ(c.cameraSetZoomAbsoluteR(set), 0);
            // substr(19) skips "cameraControlSet 3 ", and stoi stops at the space before the
            // trailing field.
            device.cameraControls[3].value = std::stoi(device.calls.back().substr(19));
            float got = 0;
            ASSERT_EQ(c.cameraGetZoomAbsoluteR(got), 0);
            // The USB path keeps the exact position, so the tolerance is about one position step
            // of the range.
            EXPECT_NEAR(got, set, 1.0 / (r.max - r.min) + 1e-4);
        }
    }
}

TEST_F(CameraAlgorithms, SystemTimeOnTheNetworkAdvancesTheCachedClock) {
    useLink(kModeNet, 3);
    const int64_t now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    // The cached time is 1000 s and 999900 µs, stamped 300000 ns (300 µs) ago. Adding the elapsed
    // time carries it into 1001 s with at least 200 µs.
    target.cache.systemTime = {1000, 999900, 8};
    target.cache.systemTimeStampNs = now - 300'000;
    unsigned seconds = 0, micros = 0;
    int zone = 0;
    ASSERT_EQ(c.cameraGetSystemTimeR(seconds, micros, zone), 0);
    EXPECT_EQ(seconds, 1001u);
    // The upper bound leaves 100 ms of slack for the time that passes while the test runs.
    EXPECT_GE(micros, 200u);
    EXPECT_LT(micros, 200u + 100000u);
    EXPECT_EQ(zone, 8);
    EXPECT_TRUE(target.sent.empty());
}

TEST_F(CameraAlgorithms, PrepareLogByProduct) {
    useLink(kModeUsb, 3);
    // Product 3 on USB sends a single command 115, written directly.
    ASSERT_EQ(c.cameraSetPrepareLogR(), 0);
    ASSERT_EQ(target.sent.size(), 1u);
    EXPECT_EQ(target.sent[0].how, "direct");
    EXPECT_EQ(target.sent[0].request.row.cmdId, 115);

    target.sent.clear();
    useLink(kModeNet, 0);
    // Product 0 on the network sends two shell command strings, each after a leading byte 20. Both
    // are queued asynchronously with an acknowledgement, as command 0 on link mode 0.
    ASSERT_EQ(c.cameraSetPrepareLogR(), 0);
    ASSERT_EQ(target.sent.size(), 2u);
    const std::string first = "cp /app/private/LogFac* /log/ai/ -rf &";
    const std::string second = "cp /factory/*.json /log/ai/ &";
    Bytes expected{20};
    expected.insert(expected.end(), first.begin(), first.end());
    EXPECT_EQ(target.sent[0].request.payload, expected);
    // The size 39 is the leading byte plus the 38 characters of first, and 30 is the leading byte
    // plus the 29 characters of second.
    EXPECT_EQ(target.sent[0].request.payload.size(), 39u); // len 51 with the 12-byte head
    EXPECT_EQ(target.sent[1].request.payload.size(), 30u); // len 42
    for (const auto& sent : target.sent) {
        EXPECT_EQ(sent.how, "async");
        EXPECT_TRUE(sent.needAck);
        EXPECT_EQ(sent.request.row.cmdId, 0);
        EXPECT_EQ(sent.request.linkMode, 0);
    }

    target.sent.clear();
    // While paused, the first string is written directly. Its failure, -4, is logged and returns
    // -1 before the second string is sent.
    target.paused = true;
    target.engineResult = -4;
    EXPECT_EQ(c.cameraSetPrepareLogR(), -1);
    ASSERT_EQ(target.sent.size(), 1u);
    EXPECT_EQ(target.sent[0].how, "direct");
    EXPECT_TRUE(log.contains("error occurred in cameraSetPrepareLogR, ret_val = -4", 100));
}

TEST_F(CameraAlgorithms, PanTiltMovesAreClampedAndScaled) {
    useLink(kModeUsb, 0);
    // A camera's ranges: the relative (speed) ranges are far narrower than the absolute ones, and an
    // absolute move must still reach the ends of the absolute ranges.
    device.cameraControls[0].range = {-170, 170, 1, 0, 2};
    device.cameraControls[1].range = {-30, 90, 1, 0, 2};
    device.panRelative = {-10, 10, 1, 0, 0};
    device.tiltRelative = {-10, 10, 1, 0, 0};
    // Inputs are clamped to -1..1 and scaled by the range end on their own side. So 2.0 gives pan
    // 170 and -3.0 gives tilt -30, while -0.5 gives -0.5 * 170 = -85 and 1.0 gives tilt 90.
    ASSERT_EQ(c.cameraSetPanTiltAbsolute(2.0, -3.0), 0);
    EXPECT_EQ(device.calls.back(), "putPanTilt 170 -30 2");
    ASSERT_EQ(c.cameraSetPanTiltAbsolute(-0.5, 1.0), 0);
    EXPECT_EQ(device.calls.back(), "putPanTilt -85 90 2");

    device.panRelative = {-10, 10, 1, 0, 0};
    target.uvcProtocol.ranges()[RangeKind::PanRelative] = {};
    target.uvcProtocol.ranges()[RangeKind::TiltRelative] = {};
    // With the kept relative ranges emptied, the relative move is written as an extension-unit
    // block that starts with 0x09.
    ASSERT_EQ(c.cameraSetPanTiltRelative(-0.55, 0.5), 0);
    const platform::XuBlock& block = target.xuWrites.back().second;
    EXPECT_EQ((Bytes{block[0], block[1], block[2], block[3], block[4], block[5]}),
              (Bytes{0x09, 4, 0xFF, 5, 1, 5}));

    target.xuResult = -1;
    // A refused extension-unit write makes the relative move return -4 and log the failing call.
    EXPECT_EQ(c.cameraSetPanTiltRelative(0.1, 0.1), -4);
    EXPECT_TRUE(log.contains("uvcExtSet failed in cameraSetPanTiltRelative", 100));

    // A failed move and unknown ranges both return -1.
    device.failWith = -1;
    // A failing device call returns -1 and logs the device's value. Clearing the kept absolute pan
    // range also gives -1.
    EXPECT_EQ(c.cameraSetPanTiltAbsolute(0.5, 0.5), -1);
    EXPECT_TRUE(log.contains("put_PanTilt failed, -1", 300));
    target.uvcProtocol.ranges()[RangeKind::PanAbsolute] = {};
    EXPECT_EQ(c.cameraSetPanTiltAbsolute(0.5, 0.5), -1);
}

TEST_F(CameraAlgorithms, FaceFocusCallbackGetterUsesTheCachedStateOnTheNetwork) {
    useLink(kModeNet, 3);
    target.cache.faceFocusState = 1;
    int calls = 0;
    int state = 0;
    // With a cached state on the network, GetMethod(2) copies the cache into state, sends nothing
    // and never calls the callback.
    ASSERT_EQ(c.cameraGetFaceFocusR(
                  &state, [&](void*, const void*) { ++calls; }, nullptr, GetMethod(2)),
              0);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(target.sent.empty());

    // The cache belongs to the network link: USB and MTP ask the camera, which may say otherwise.
    for (int mode : {kModeUsb, kModeMtp}) {
        useLink(mode, 3);
        target.sent.clear();
        // The single answer byte 0 overrides the 1 preset in state, which shows the cache is not
        // used on these links.
        target.replies.push_back({1, {0}});
        state = 1;
        ASSERT_EQ(c.cameraGetFaceFocusR(&state, {}, nullptr, GetMethodSync), 0) << mode;
        EXPECT_EQ(state, 0) << mode;
        ASSERT_EQ(target.sent.size(), 1u) << mode;
        EXPECT_EQ(target.sent[0].request.row.cmdId, 4) << mode;
    }
}

} // namespace
} // namespace korvel
