/*
 * Table-driven checks of the command layer's value conversions: shutter, exposure and EV bias
 * tables, zoom ratio, position and percent, scaled motion and the relative pan/tilt block,
 * system-time carrying, the image-parameter range answer, WDR and white-balance list answers, and
 * the HDMI and schedule codecs. Each test compares fixed inputs with numbers worked out by hand,
 * so a changed expectation means changed wire or table behavior.
 */
#include <gtest/gtest.h>

#include "korvel/commands/exposure_tables.h"
#include "korvel/commands/image_param_ranges.h"
#include "korvel/commands/list_answers.h"
#include "korvel/commands/record_codecs.h"
#include "korvel/commands/zoom_and_motion.h"
#include "support/log_capture.h"

namespace korvel {
namespace {

// One input/output pair; the loops print the input on failure so the failing row is named.
struct Mapping {
    int in;
    int out;
};

TEST(ExposureTables, ShutterCodesAndDenominators) {
    // Code 12 is missing: the first pair's denominator goes out.
    for (auto [code, denominator] :
         {Mapping{10, 1}, {11, 2}, {12, 1}, {13, 3}, {27, 83}, {33, 330}, {44, 4000}, {45, 1}, {-3, 1}})
        EXPECT_EQ(shutterDenominatorForCode(code), denominator) << code;
    // Exact denominators, and nearest ones with ties going to the smaller denominator (46 lies between 42 and
    // 50).
    for (auto [denominator, code] : {Mapping{1, 10},
                                     {3, 13},
                                     {4000, 44},
                                     {46, 24},
                                     {47, 25},
                                     {9, 17},
                                     {0, 10},
                                     {100000, 44},
                                     {290, 32},
                                     {291, 33}})
        EXPECT_EQ(shutterCodeNearestDenominator(denominator), code) << denominator;
}

TEST(ExposureTables, StandardExposureSteps) {
    // Codes 12 and 44 give -13, the same step as code 10, while 45 gives -1.
    for (auto [code, step] : {Mapping{10, -13}, {11, -12}, {12, -13}, {15, -11}, {45, -1}, {44, -13}})
        EXPECT_EQ(exposureStepForCode(code), step) << code;
    // Steps below the table (-20) go to code 10 and above it (4) to code 45.
    for (auto [step, code] : {Mapping{-13, 10}, {-9, 21}, {-1, 45}, {-20, 10}, {4, 45}})
        EXPECT_EQ(exposureCodeNearestStep(step), code) << step;
}

TEST(ExposureTables, EvBiasBothWays) {
    // Applications 19 and -7 have no pair and, like -1, send wire 0; application 0 is wire 25.
    for (auto [app, wire] : {Mapping{-1, 0}, {9, 1}, {18, 10}, {8, 17}, {0, 25}, {19, 0}, {-7, 0}})
        EXPECT_EQ(evBiasWireForApp(app), wire) << app;
    // Wires 11..16 have no pair: 11..13 are nearer 10 (application 18), 14..16 nearer 17 (application 8).
    for (auto [wire, app] : {Mapping{0, -1}, {5, 13}, {25, 0}, {13, 18}, {14, 8}, {-4, -1}, {99, 0}})
        EXPECT_EQ(evBiasAppForWire(wire), app) << wire;
}

TEST(ZoomConversions, RatioPositionAndPercent) {
    // Ratio 1.0 maps to the minimum 100 and 2.0 to the maximum 400, linearly between, so 1.5 gives
    // 100 + 0.5 × 300 = 250.
    const UvcParamRange range{100, 400, 1, 100, 0, true};
    EXPECT_EQ(zoomPositionForRatio(range, 1.0f), 100);
    EXPECT_EQ(zoomPositionForRatio(range, 1.5f), 250);
    EXPECT_EQ(zoomPositionForRatio(range, 2.0f), 400);
    EXPECT_EQ(protocolZoomForRatio(1.0f), 100u);
    EXPECT_EQ(protocolZoomForRatio(2.0f), 400u);
    EXPECT_EQ(protocolZoomForRatio(1.5f), 250u);
    EXPECT_FLOAT_EQ(zoomRatioForPosition(range, 100), 1.0f);
    EXPECT_FLOAT_EQ(zoomRatioForPosition(range, 250), 1.5f);
    // With min equal to max, any position reads as ratio 1.0.
    EXPECT_FLOAT_EQ(zoomRatioForPosition(UvcParamRange{7, 7, 0, 0, 0, true}, 9), 1.0f);
    // Percent of the answer's span: (50 - 0) / (200 - 0) gives 25; with equal bounds the tested
    // values come out held to 0..100, 150 as 100 and -3 as 0.
    EXPECT_EQ(zoomPercentFromAnswer(0, 200, 50), 25);
    EXPECT_EQ(zoomPercentFromAnswer(10, 10, 150), 100);
    EXPECT_EQ(zoomPercentFromAnswer(10, 10, -3), 0);
    // Percent of the range rounds and clamps: 102 is 2/300, about 0.67%, so 1, while 101 (0.33%)
    // gives 0; 500 and 0 lie outside and give 100 and 0.
    for (auto [position, percent] :
         {Mapping{100, 0}, {250, 50}, {400, 100}, {500, 100}, {0, 0}, {101, 0}, {102, 1}})
        EXPECT_EQ(normalizedZoomPercent(range, position), percent) << position;
    EXPECT_EQ(normalizedZoomPercent(UvcParamRange{5, 5, 0, 0, 0, true}, 5), 0);
}

TEST(MotionConversions, MovesAreClampedAndScaled) {
    // The result stays within ±limit, and the fraction goes toward zero: -0.55 × 10 = -5.5 gives
    // -5 and 0.5 × 7 = 3.5 gives 3.
    EXPECT_EQ(scaledMove(2.0, 170), 170);
    EXPECT_EQ(scaledMove(-3.0, 90), -90);
    EXPECT_EQ(scaledMove(-0.55, 10), -5);
    EXPECT_EQ(scaledMove(0.5, 7), 3);
}

TEST(MotionConversions, RelativePanTiltBlockBytes) {
    struct Case {
        int pan, tilt;
        std::array<uint8_t, 6> head;
    };
    // Each block starts 0x09, 4, then a direction byte and a magnitude for pan and for tilt: 0xFF
    // negative, 1 positive, 0 zero, magnitudes capped at 127.
    for (const Case& c :
         {Case{-5, 0, {0x09, 4, 0xFF, 5, 0, 0}}, Case{3, -7, {0x09, 4, 1, 3, 0xFF, 7}},
          Case{300, -200, {0x09, 4, 1, 127, 0xFF, 127}}, Case{0, 127, {0x09, 4, 0, 0, 1, 127}}}) {
        const platform::XuBlock block = panTiltRelativeBlock(c.pan, c.tilt);
        EXPECT_TRUE(std::equal(c.head.begin(), c.head.end(), block.begin())) << c.pan << " " << c.tilt;
        EXPECT_TRUE(std::all_of(block.begin() + 6, block.end(), [](uint8_t b) { return b == 0; }));
    }
}

TEST(SystemTimeCarry, ElapsedMicrosecondsCarryIntoSeconds) {
    const SystemTime cached{1000, 999900, 8};
    // The elapsed count is in nanoseconds: 300'000 adds 300 µs, and 999900 + 300 = 1000200 carries
    // one second, leaving 200.
    SystemTime now = advanceSystemTime(cached, 300'000);
    EXPECT_EQ(now.seconds, 1001u);
    EXPECT_EQ(now.microseconds, 200u);
    EXPECT_EQ(now.zone, 8);
    // 2'500'000'999 ns is 2'500'000 µs with the last 999 dropped; 999900 + 2500000 = 3499900
    // carries three seconds and leaves 499900.
    now = advanceSystemTime(cached, 2'500'000'999);
    EXPECT_EQ(now.seconds, 1003u);
    EXPECT_EQ(now.microseconds, 499900u);
}

// Four bytes come ahead of sixteen 16-byte ranges, each four little-endian 32-bit words: min, max,
// def, step.
std::vector<uint8_t> rangeAnswer() {
    std::vector<uint8_t> answer(kImageParamRangeAnswerSize, 0);
    // Range i (answer order) holds min = i, max = 1000 + i, def = 50 + i, step = 2, gain scaled by 100.
    for (uint32_t i = 0; i < 16; ++i) {
        // Range 10 is gain, sent a hundred times larger, so the parser must divide it back.
        const uint32_t scale = i == 10 ? 100 : 1;
        const uint32_t values[4] = {i * scale, (1000 + i) * scale, (50 + i) * scale, 2 * scale};
        for (int v = 0; v < 4; ++v)
            for (int b = 0; b < 4; ++b)
                answer[4 + i * 16 + v * 4 + b] = static_cast<uint8_t>(values[v] >> (8 * b));
    }
    return answer;
}

TEST(ImageParamRanges, EveryRangeLandsInItsEntryWithGainInWholeUnits) {
    test::LogCapture log;
    RangeTable table;
    const auto answer = rangeAnswer();
    ASSERT_TRUE(storeImageParamRanges(answer.data(), answer.size(), table));
    const RangeKind order[] = {RangeKind::ExposureAbsolute,
                               RangeKind::FocusAbsolute,
                               RangeKind::ZoomAbsolute,
                               RangeKind::PanAbsolute,
                               RangeKind::PanRelative,
                               RangeKind::TiltAbsolute,
                               RangeKind::TiltRelative,
                               RangeKind::BacklightCompensation,
                               RangeKind::Brightness,
                               RangeKind::Contrast,
                               RangeKind::Gain,
                               RangeKind::PowerLineFrequency,
                               RangeKind::Hue,
                               RangeKind::Saturation,
                               RangeKind::Sharpness,
                               RangeKind::WhiteBalanceTemperature};
    for (int i = 0; i < 16; ++i) {
        const UvcParamRange& r = table[order[i]];
        EXPECT_EQ(r.min, i);
        EXPECT_EQ(r.max, 1000 + i);
        EXPECT_EQ(r.def, 50 + i);
        EXPECT_EQ(r.step, 2);
        EXPECT_EQ(r.flags, 0);
        EXPECT_TRUE(r.valid);
    }
    // The level-400 log prints min, max, step, def, so gain reads 10 1010 2 60.
    EXPECT_TRUE(log.contains("uvc_.gain_range_: 10 1010 2 60", 400));
    EXPECT_TRUE(log.contains("uvc_.white_balance_temp_range_: 15 1015 2 65", 400));
    EXPECT_TRUE(log.contains("uvc_.exposure_abs_range_: 0 1000 2 50", 400));

    RangeTable untouched;
    // An answer one byte short is refused and leaves the table as it was.
    EXPECT_FALSE(storeImageParamRanges(answer.data(), answer.size() - 1, untouched));
    EXPECT_FALSE(untouched[RangeKind::ExposureAbsolute].valid);
}

TEST(ListAnswers, WdrListPackedOrNotReplacesTheVector) {
    std::vector<int> values{9, 9, 9, 9};
    const std::vector<uint8_t> packed{0x0A, 0x03, 0x01, 0x02, 0x03};
    // The packed form has one 0x0A tag and a byte count of 3 before the values; the unpacked form
    // puts 0x08 before each value, with 150 taking the two bytes 0x96 0x01.
    ASSERT_TRUE(decodeWdrList(packed.data(), packed.size(), values));
    EXPECT_EQ(values, (std::vector<int>{1, 2, 3}));
    const std::vector<uint8_t> unpacked{0x08, 0x04, 0x08, 0x96, 0x01};
    ASSERT_TRUE(decodeWdrList(unpacked.data(), unpacked.size(), values));
    EXPECT_EQ(values, (std::vector<int>{4, 150}));
    // A null, empty answer succeeds and empties the vector.
    ASSERT_TRUE(decodeWdrList(nullptr, 0, values));
    EXPECT_TRUE(values.empty());
}

TEST(ListAnswers, UndecodableOrOverfullListsLeaveTheOutputsAlone) {
    std::vector<int> values{7};
    const std::vector<uint8_t> nine{0x0A, 0x09, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Nine entries are more than the list takes, and a count of 5 with one byte behind it is cut
    // short; both fail without touching the vector.
    EXPECT_FALSE(decodeWdrList(nine.data(), nine.size(), values));
    const std::vector<uint8_t> truncated{0x0A, 0x05, 0x01};
    EXPECT_FALSE(decodeWdrList(truncated.data(), truncated.size(), values));
    EXPECT_EQ(values, std::vector<int>{7});
    int a = 1, b = 2;
    EXPECT_FALSE(decodeWhiteBalanceList(truncated.data(), truncated.size(), values, a, b));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
}

TEST(ListAnswers, WhiteBalanceListWithItsTwoValues) {
    std::vector<int> values;
    int second = 0, third = 0;
    // The 0x0A run holds 5 and 300 (0xAC 0x02); the 0x10 and 0x18 tags carry the second and third
    // values.
    const std::vector<uint8_t> bytes{0x0A, 0x03, 0x05, 0xAC, 0x02, 0x10, 0x07, 0x18, 0x08};
    ASSERT_TRUE(decodeWhiteBalanceList(bytes.data(), bytes.size(), values, second, third));
    EXPECT_EQ(values, (std::vector<int>{5, 300}));
    EXPECT_EQ(second, 7);
    EXPECT_EQ(third, 8);
}

TEST(RecordCodecs, HdmiAndScheduleBlocks) {
    HdmiInfo hdmi;
    for (int i = 0; i < 16; ++i)
        hdmi.data[i] = static_cast<unsigned char>(i + 1);
    hdmi.value = 0x0A0B0C0D;
    // 16 data bytes, then value in little-endian order.
    const auto bytes = encodeHdmiInfo(hdmi);
    ASSERT_EQ(bytes.size(), 20u);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[15], 16);
    EXPECT_EQ((std::vector<uint8_t>(bytes.begin() + 16, bytes.end())),
              (std::vector<uint8_t>{0x0D, 0x0C, 0x0B, 0x0A}));
    EXPECT_EQ(decodeHdmiInfo(bytes.data()).value, 0x0A0B0C0Du);

    DevScheduledInfo schedule;
    schedule.data[3] = 0x33;
    schedule.value = 0x01020304;
    schedule.flag = 0xEE;
    // 16 data bytes, value little-endian, then the flag byte.
    const auto block = encodeScheduledInfo(schedule);
    ASSERT_EQ(block.size(), 21u);
    EXPECT_EQ(block[3], 0x33);
    EXPECT_EQ((std::vector<uint8_t>(block.begin() + 16, block.end())),
              (std::vector<uint8_t>{4, 3, 2, 1, 0xEE}));
    const DevScheduledInfo back = decodeScheduledInfo(block.data());
    EXPECT_EQ(back.value, 0x01020304u);
    EXPECT_EQ(back.flag, 0xEE);
}

} // namespace
} // namespace korvel
