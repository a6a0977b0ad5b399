// The getters that wait for an answer and read it into out-parameters (on the MTP link, where nothing answers
// from a cache), the ones that return the camera's first answer byte, and the network link's cached answers.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/fake_target.h"
#include "wire_bytes.h"

namespace korvel {
namespace {

using namespace test;

// One synchronous getter. The name must equal the row name sent, and callAndCheck holds both the
// call and the checks of its typed outputs.
struct GetterCase {
    const char* name;
    uint8_t cmdSet;
    uint16_t cmdId;
    Bytes request;
    Bytes answer;
    // Calls the getter and checks its outputs against the answer above.
    std::function<void(Groups&)> callAndCheck;
};

// The access-point block: state 2, "net-1" in bytes 2..16, words 7 and -1, short 0x1234, "pass" from 28 and a
// third text that fills its 31 bytes (the byte after them counts as its end).
Bytes apBlock() {
    // 92 bytes in all. Byte 0 stays zero and b[1] is the state.
    Bytes b(92, 0);
    b[1] = 2;
    const std::string text1 = "net-1";
    std::copy(text1.begin(), text1.end(), b.begin() + 2);
    // The first word is little-endian at bytes 18..21, so this gives 7.
    b[18] = 7;
    // The second word at 22..25 is all 0xFF, which reads as -1.
    b[22] = b[23] = b[24] = b[25] = 0xFF;
    // Little-endian 0x1234 at bytes 26..27.
    b[26] = 0x34, b[27] = 0x12;
    const std::string text2 = "pass";
    std::copy(text2.begin(), text2.end(), b.begin() + 28);
    // The third text fills bytes 60..90 with no terminating zero. The 'X' at 91 must not appear in
    // it, so the reader has to stop after 31 bytes.
    std::fill(b.begin() + 60, b.begin() + 91, 'z');
    b[91] = 'X';
    return b;
}

// Built once and shared by both tests that loop over it.
const std::vector<GetterCase>& getterCases() {
    static const std::vector<GetterCase> cases = {
        {"aiGetLimitedZoneTrackYawMinR",
         3,
         29,
         {2},
         kF15,
         [](Groups& g) {
             float v = 0;
             // The argument 2 is sent as the single request byte {2}.
             ASSERT_EQ(g.ai.aiGetLimitedZoneTrackYawMinR(v, 2), 0);
             EXPECT_EQ(v, 1.5f);
         }},
        {"aiGetLimitedZoneTrackYawMaxR",
         3,
         31,
         {1},
         kFMinus1,
         [](Groups& g) {
             float v = 0;
             ASSERT_EQ(g.ai.aiGetLimitedZoneTrackYawMaxR(v, 1), 0);
             EXPECT_EQ(v, -1.0f);
         }},
        {"aiGetLimitedZoneTrackPitchMinR",
         3,
         33,
         {0},
         kF025,
         [](Groups& g) {
             float v = 0;
             ASSERT_EQ(g.ai.aiGetLimitedZoneTrackPitchMinR(v, 0), 0);
             EXPECT_EQ(v, 0.25f);
         }},
        {"aiGetLimitedZoneTrackPitchMaxR",
         3,
         35,
         {3},
         kF3,
         [](Groups& g) {
             float v = 0;
             ASSERT_EQ(g.ai.aiGetLimitedZoneTrackPitchMaxR(v, 3), 0);
             EXPECT_EQ(v, 3.0f);
         }},
        {"aiGetLimitedZoneTrackAutoSelectR",
         3,
         37,
         {},
         {7},
         [](Groups& g) {
             unsigned char v = 0;
             ASSERT_EQ(g.ai.aiGetLimitedZoneTrackAutoSelectR(v), 0);
             EXPECT_EQ(v, 7);
         }},
        {"aiGetLimitedZoneTrackEnabledR",
         3,
         47,
         {},
         {1},
         [](Groups& g) {
             unsigned char v = 0;
             ASSERT_EQ(g.ai.aiGetLimitedZoneTrackEnabledR(v), 0);
             EXPECT_EQ(v, 1);
         }},
        {"sysMgGetWifiModeR",
         13,
         1,
         {},
         {3},
         [](Groups& g) {
             unsigned char v = 0;
             ASSERT_EQ(g.system.sysMgGetWifiModeR(v), 0);
             EXPECT_EQ(v, 3);
         }},
        {"sysMgGetBuzzerEnabledR",
         13,
         15,
         {},
         {1, 0, 0, 0},
         [](Groups& g) {
             // Starts at Disabled, so the answer 1 0 0 0 must turn it into Enabled.
             DevBuzzerStatus v = DevBuzzerDisabled;
             ASSERT_EQ(g.system.sysMgGetBuzzerEnabledR(v), 0);
             EXPECT_EQ(v, DevBuzzerEnabled);
         }},
        {"sysMgGetLedBrightnessR",
         13,
         17,
         {},
         {90},
         [](Groups& g) {
             unsigned char v = 0;
             ASSERT_EQ(g.system.sysMgGetLedBrightnessR(v), 0);
             EXPECT_EQ(v, 90);
         }},
        {"sysMgGetLedEnabledR",
         13,
         18,
         {},
         {1},
         [](Groups& g) {
             unsigned char v = 0;
             ASSERT_EQ(g.system.sysMgGetLedEnabledR(v), 0);
             EXPECT_EQ(v, 1);
         }},
        // Length 4 in byte 0; the name from byte 8, bytes after it not part of it.
        {"sysMgGetDeviceNameR",
         13,
         21,
         {},
         {4, 0, 0, 0, 0, 0, 0, 0, 'n', 'a', 'm', 'e', 'X', 0},
         [](Groups& g) {
             // Starts as "old" to show the getter replaces the string rather than appending to it.
             std::string v = "old";
             ASSERT_EQ(g.system.sysMgGetDeviceNameR(v), 0);
             EXPECT_EQ(v, "name");
         }},
        {"sysMgGetApStatus",
         13,
         12,
         {},
         apBlock(),
         [](Groups& g) {
             WifiInfo v;
             ASSERT_EQ(g.system.sysMgGetApStatus(&v), 0);
             EXPECT_EQ(v.apState, 2);
             EXPECT_EQ(v.apText1, "net-1");
             EXPECT_EQ(v.apWord1, 7);
             EXPECT_EQ(v.apWord2, -1);
             EXPECT_EQ(v.apShort, 0x1234);
             EXPECT_EQ(v.apText2, "pass");
             EXPECT_EQ(v.apText3, std::string(31, 'z'));
         }},
        // Any first byte is the result; only the engine's failure bit fails.
        {"upgradeSetUgModeR",
         5,
         7,
         {1},
         {200, 9},
         [](Groups& g) { ASSERT_EQ(g.system.upgradeSetUgModeR(1), 200); }},
        {"cameraSetIndicationForUpgradeR",
         5,
         0,
         {1},
         {5},
         [](Groups& g) { ASSERT_EQ(g.system.cameraSetIndicationForUpgradeR(), 5); }},
    };
    return cases;
}

// Expected receiver per command set: 3 for set 3, 7 for set 5 and 20 for the others.
// cameraSetIndicationForUpgradeR is the one set-5 case that goes to receiver 1.
uint8_t receiverOf(const GetterCase& c) {
    if (std::string(c.name) == "cameraSetIndicationForUpgradeR") return 1; // the camera node
    return c.cmdSet == 3 ? 3 : c.cmdSet == 5 ? 7 : 20;
}

TEST(AiSystemGetters, EachReadsItsAnswerIntoTypedOutputs) {
    for (const GetterCase& c : getterCases()) {
        SCOPED_TRACE(c.name);
        FakeTarget target;
        // MTP is used so that none of these getters can answer from the network link's cache.
        target.mode = kModeMtp;
        target.replies.push_back({static_cast<uint8_t>(c.answer.size()), c.answer});
        Groups groups(target);
        c.callAndCheck(groups);
        ASSERT_EQ(target.sent.size(), 1u);
        EXPECT_EQ(target.sent[0].how, "sync");
        EXPECT_EQ(target.sent[0].request.row.cmdSet, c.cmdSet);
        EXPECT_EQ(target.sent[0].request.row.cmdId, c.cmdId);
        EXPECT_EQ(target.sent[0].request.row.receiver, receiverOf(c));
        EXPECT_EQ(target.sent[0].request.payload, c.request);
        EXPECT_STREQ(target.sent[0].request.row.name, c.name);
    }
}

TEST(AiSystemGetters, FailedAnswersAreMinusOneWithTheOperationsText) {
    for (const GetterCase& c : getterCases()) {
        FakeTarget target;
        target.mode = kModeMtp;
        // A reply of 253 with no bytes fails the read. The log then shows ret_val -3.
        target.replies.push_back({253, {}});
        Groups groups(target);
        LogCapture log;
        // The case's own check of its result is the one that must fail.
        ::testing::TestPartResultArray failures;
        {
            ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
            // Each case's first ASSERT on the result fails and leaves the lambda, so exactly one
            // failure is recorded. The intercepting reporter keeps that failure out of this test's
            // own result.
            c.callAndCheck(groups);
        }
        EXPECT_EQ(failures.size(), 1) << c.name;
        EXPECT_TRUE(log.contains(std::string("error occurred in ") + c.name + ", ret_val = -3", 100))
            << c.name;
    }
}

TEST(AiSystemGetters, CachedOnNetSendNothing) {
    FakeTarget target;
    target.mode = kModeNet;
    target.cache.wifiMode = 2;
    target.cache.ledBrightness = 40;
    target.cache.ledEnabled = 1;
    SystemCommands c(target);
    unsigned char v = 0;
    // The comma operator calls the getter and then yields v. The getter's return code is not
    // checked here.
    EXPECT_EQ((c.sysMgGetWifiModeR(v), v), 2);
    EXPECT_EQ((c.sysMgGetLedBrightnessR(v), v), 40);
    EXPECT_EQ((c.sysMgGetLedEnabledR(v), v), 1);

    // The buzzer reads as 1 or 0 from the cached flag.
    DevBuzzerStatus buzzer = DevBuzzerStatus(7);
    target.cache.buzzerEnabled = true;
    ASSERT_EQ(c.sysMgGetBuzzerEnabledR(buzzer), 0);
    EXPECT_EQ(buzzer, DevBuzzerEnabled);
    target.cache.buzzerEnabled = false;
    ASSERT_EQ(c.sysMgGetBuzzerEnabledR(buzzer), 0);
    EXPECT_EQ(buzzer, DevBuzzerDisabled);
    EXPECT_TRUE(target.sent.empty());
}

TEST(AiSystemGetters, ShortAccessPointBlockAndNullRecordAreRefused) {
    FakeTarget target;
    target.mode = kModeNet;
    SystemCommands c(target);
    // A null record is refused before anything is sent.
    EXPECT_EQ(c.sysMgGetApStatus(nullptr), -1);
    EXPECT_TRUE(target.sent.empty());

    LogCapture log;
    Bytes shortBlock = apBlock();
    // One byte short of 92. The getter must return -1 without touching the record, which keeps
    // "kept".
    shortBlock.resize(91);
    target.replies.push_back({91, shortBlock});
    WifiInfo info;
    info.apText1 = "kept";
    EXPECT_EQ(c.sysMgGetApStatus(&info), -1);
    EXPECT_EQ(info.apText1, "kept");
    EXPECT_TRUE(log.contains("sysMgGetApStatus: access-point block shorter than 92 bytes", 100));
}

// The name is as long as byte 0 says, but never longer than what arrived after byte 8.
TEST(AiSystemGetters, DeviceNameNeverReadsPastTheAnswer) {
    FakeTarget target;
    target.mode = kModeUsb;
    // The first answer claims length 31, but only 'a' and 'b' follow byte 8, so the name is "ab".
    target.replies.push_back({10, {31, 0, 0, 0, 0, 0, 0, 0, 'a', 'b'}});
    // The second answer has fewer than nine bytes, so nothing follows byte 8 and the name becomes
    // empty, replacing "ab".
    target.replies.push_back({5, {3, 'x', 'y', 'z', 0}});
    SystemCommands c(target);
    std::string name;
    ASSERT_EQ(c.sysMgGetDeviceNameR(name), 0);
    EXPECT_EQ(name, "ab");
    ASSERT_EQ(c.sysMgGetDeviceNameR(name), 0);
    EXPECT_EQ(name, "");
}

} // namespace
} // namespace korvel
