// Gimbal preset flows by link and product: the protocol forms with their name steps, the extension-unit
// blocks of control 7 and the extension-unit query.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "korvel/commands/preset_codecs.h"
#include "support/callback_probe.h"
#include "support/fake_target.h"
#include "wire_bytes.h"

namespace korvel {
namespace {

using namespace test;

// Every TEST_F gets a new target, a command group bound to it, and a log capture. useLink changes
// only mode and product, so the version is the fake's default.
class GimbalPresets : public ::testing::Test {
protected:
    void useLink(int mode, int product) {
        target.mode = mode;
        target.product = product;
    }
    FakeTarget target;
    AiCommands c{target};
    LogCapture log;
};

// id 4, pos3 0.5, pos2 2.0, pos1 1.0, pos4 -1.0, framing 2.0 2.0 2.0, pos5 0.25, "YWJj" and its zero.
TEST_F(GimbalPresets, NetworkAddCarriesTheBase64NameAndNoNameRequest) {
    useLink(kModeNet, 3);
    PresetPosInfo info = samplePreset();
    ASSERT_EQ(c.aiAddGimbalPresetR(&info), 0);
    ASSERT_EQ(target.sent.size(), 1u);
    const Bytes expected =
        cat({{4, 0, 0, 0, 0}, kF05, kF2, kF1, kFMinus1, kF2, kF2, kF2, kF025, {'Y', 'W', 'J', 'j', 0}});
    // 42 bytes are made of 5 header bytes, 8 floats of 4 bytes each and the 5-byte name with its
    // zero.
    EXPECT_EQ(target.sent[0].request.payload.size(), 42u);
    EXPECT_EQ(target.sent[0].request.payload, expected);
    EXPECT_EQ(target.sent[0].request.row.cmdId, 50);
    // The caller's record shows the framing that was sent.
    EXPECT_EQ(info.box1, 2.0f);
    EXPECT_EQ(info.box2, 2.0f);
    EXPECT_EQ(info.boxSize, 2.0f);
}

TEST_F(GimbalPresets, UsbAddOfProductTwoSendsTheFloatFormThenTheName) {
    useLink(kModeUsb, 2);
    PresetPosInfo info = samplePreset();
    ASSERT_EQ(c.aiAddGimbalPresetR(&info), 0);
    ASSERT_EQ(target.sent.size(), 2u);
    EXPECT_EQ(target.sent[0].request.row.cmdId, 50);
    // Product 2 over USB sends the name in a separate step. That step is the id as an i32 followed
    // by the raw "abc" with no zero.
    EXPECT_EQ(target.sent[0].request.payload, samplePresetFloatForm());
    EXPECT_EQ(target.sent[1].request.row.cmdId, 56);
    EXPECT_STREQ(target.sent[1].request.row.name, "aiSetGimbalPresetNameWithIdR");
    EXPECT_EQ(target.sent[1].request.payload, (Bytes{4, 0, 0, 0, 'a', 'b', 'c'}));
}

// id 4; hundredths of pos3 0.5, pos2 2.0, pos1 1.0, pos4 -1.0 = 50, 200, 100, -100; framing 2.0 each: left
// and top 2 × 100 + 2 × 50 = 300, right and bottom 300 + 2 × 2 × 100 = 700; four zero bytes.
TEST_F(GimbalPresets, MtpUpdateOfOtherProductsSendsTheCompactForm) {
    useLink(kModeMtp, 3);
    PresetPosInfo info = samplePreset();
    ASSERT_EQ(c.aiUpdGimbalPresetR(&info), 0);
    ASSERT_EQ(target.sent.size(), 1u);
    EXPECT_EQ(target.sent[0].request.row.cmdId, 52);
    // Traced: 0xFF9C is -100, giving pos4. 0x012C is 300 for left and top, and 0x02BC is 700 for
    // right and bottom.
    EXPECT_EQ(target.sent[0].request.payload,
              (Bytes{4,    0,    0,    0,    50,   0,    200,  0,    100, 0, 0x9C, 0xFF,
                     0x2C, 0x01, 0x2C, 0x01, 0xBC, 0x02, 0xBC, 0x02, 0,   0, 0,    0}));
}

// An add whose name step fails reports the failure.
TEST_F(GimbalPresets, UsbAddFailsWhenTheNameIsTooLong) {
    useLink(kModeUsb, 3);
    PresetPosInfo info = samplePreset();
    std::fill(info.name, info.name + 49, 'n');
    info.nameLen = 49;
    // The preset itself is sent, but the 49-byte name step is refused without sending, so there is
    // one request and the result is -1.
    EXPECT_EQ(c.aiAddGimbalPresetR(&info), -1);
    EXPECT_EQ(target.sent.size(), 1u);
}

TEST_F(GimbalPresets, NamesOverFortyEightBytesAreRefusedSilently) {
    useLink(kModeNet, 3);
    EXPECT_EQ(c.aiSetGimbalPresetNameWithIdR(std::string(49, 'n'), 1), -1);
    EXPECT_TRUE(target.sent.empty());
    EXPECT_TRUE(log.lines().empty());
    ASSERT_EQ(c.aiSetGimbalPresetNameWithIdR(std::string(48, 'n'), 1), 0);
    // 48 bytes are 64 characters of Base64 and the zero.
    EXPECT_EQ(target.sent[0].request.payload.size(), 4u + 64 + 1);
}

// Product types 0 and 1: block 0, id, pos1..pos4 in hundredths (record order), nameLen, name.
TEST_F(GimbalPresets, ProductsZeroAndOneAddAndDeleteThroughControlSeven) {
    // Products 0 and 1 on USB write extension-unit control 7 and send nothing over the protocol.
    for (int product : {0, 1}) {
        FakeTarget t;
        t.mode = kModeUsb;
        t.product = product;
        AiCommands commands(t);
        LogCapture lines;
        PresetPosInfo info = samplePreset();
        info.pos1 = 1.5f, info.pos2 = -2.25f, info.pos3 = 0.0f, info.pos4 = 3.0f;
        ASSERT_EQ(commands.aiAddGimbalPresetR(&info), 0);
        ASSERT_EQ(commands.aiDelGimbalPresetR(9), 0);
        EXPECT_TRUE(t.sent.empty());
        ASSERT_EQ(t.xuWrites.size(), 2u);
        platform::XuBlock add{};
        // Byte 0 is the operation (0 add), byte 1 the id, then four i16 hundredths: 150, -225, 0
        // and 300. The name length 3 follows at byte 10, with the name after it.
        const Bytes addBytes = {0, 4, 0x96, 0x00, 0x1F, 0xFF, 0x00, 0x00, 0x2C, 0x01, 3, 'a', 'b', 'c'};
        std::copy(addBytes.begin(), addBytes.end(), add.begin());
        platform::XuBlock del{};
        // Delete is operation 1 with id 9 and the rest zero.
        del[0] = 1, del[1] = 9;
        EXPECT_EQ(t.xuWrites[0], std::make_pair(7, add));
        EXPECT_EQ(t.xuWrites[1], std::make_pair(7, del));
        EXPECT_TRUE(lines.contains("cameraAddGimbalPresetU 0 successfully", 400));
        EXPECT_TRUE(lines.contains("cameraDelGimbalPresetU 1 successfully", 400));
        // The framing is not part of the block and stays as the caller had it.
        EXPECT_EQ(info.boxSize, 0.0f);
    }
}

TEST_F(GimbalPresets, ControlSevenFailuresAndOverlongNames) {
    useLink(kModeUsb, 0);
    // A write result of -1 makes both add and delete return -1 and log "failed" with their
    // operation number.
    target.xuResult = -1;
    PresetPosInfo info = samplePreset();
    EXPECT_EQ(c.aiAddGimbalPresetR(&info), -1);
    EXPECT_EQ(c.aiDelGimbalPresetR(2), -1);
    EXPECT_TRUE(log.contains("cameraAddGimbalPresetU 0 failed", 100));
    EXPECT_TRUE(log.contains("cameraDelGimbalPresetU 1 failed", 100));

    // A name from byte 11 has room for 49 bytes.
    target.xuResult = 0;
    const size_t writes = target.xuWrites.size();
    for (int length : {50, 64, -1}) {
        info.nameLen = length;
        EXPECT_EQ(c.aiAddGimbalPresetR(&info), -1) << length;
    }
    // The refused lengths 50, 64 and -1 never reach a write.
    EXPECT_EQ(target.xuWrites.size(), writes);
    info.nameLen = 49;
    EXPECT_EQ(c.aiAddGimbalPresetR(&info), 0);
}

// Zero-filled block with the given leading bytes. It is used both as a queued read and as the
// expected write.
platform::XuBlock queryAnswer(std::initializer_list<uint8_t> bytes) {
    platform::XuBlock block{};
    std::copy(bytes.begin(), bytes.end(), block.begin());
    return block;
}

// Answer: 0xAA 1, present, id 6, pos1 150, pos2 -225, pos3 0 (i16), pos4 40000 (u16), name "abc".
TEST_F(GimbalPresets, ExtensionUnitQueryReadsThePreset) {
    useLink(kModeUsb, 1);
    // Byte 0 is the 0xAA marker and byte 1 the kind. 0x9C40 is 40000, read unsigned, which gives
    // pos4 400.0.
    target.xuReads.push_back(
        queryAnswer({0xAA, 1, 0, 6, 0x96, 0x00, 0x1F, 0xFF, 0x00, 0x00, 0x40, 0x9C, 3, 'a', 'b', 'c'}));
    CallbackProbe probe;
    PresetPosInfo info;
    info.pos5 = 9.0f;
    // The callback is released without being called, because the answer is read straight into the
    // record.
    ASSERT_EQ(c.aiGetGimbalPresetInfoWithIdR(&info, 6, probe.make(), nullptr, GetMethodAsync), 0);
    EXPECT_TRUE(probe.destroyed());
    EXPECT_EQ(*probe.calls, 0);
    EXPECT_TRUE(target.sent.empty());
    ASSERT_EQ(target.xuWrites.size(), 1u);
    // The query writes operation 2, kind 1 and id 6, then reads control 7 once.
    EXPECT_EQ(target.xuWrites[0], std::make_pair(7, queryAnswer({2, 1, 6})));
    EXPECT_EQ(target.xuReadControls, std::vector<int>{7});
    EXPECT_EQ(info.id, 6);
    EXPECT_FLOAT_EQ(info.pos1, 1.5f);
    EXPECT_FLOAT_EQ(info.pos2, -2.25f);
    EXPECT_FLOAT_EQ(info.pos3, 0.0f);
    EXPECT_FLOAT_EQ(info.pos4, 400.0f);
    // pos5 is not in the block and is reset from 9.0 to 0.
    EXPECT_EQ(info.pos5, 0.0f);
    EXPECT_EQ(info.nameLen, 3);
    EXPECT_STREQ(info.name, "abc");
}

TEST_F(GimbalPresets, ExtensionUnitQueryOfAMissingPresetGivesId255) {
    useLink(kModeUsb, 0);
    // Byte 2 set to 1 means the preset is absent. The getter still returns 0, with id 255 and the
    // positions cleared.
    target.xuReads.push_back(queryAnswer({0xAA, 1, 1, 6, 0x96}));
    PresetPosInfo info;
    info.pos1 = 3.0f;
    ASSERT_EQ(c.aiGetGimbalPresetInfoWithIdR(&info, 6, nullptr, nullptr, GetMethodSync), 0);
    EXPECT_EQ(info.id, 255);
    EXPECT_EQ(info.pos1, 0.0f);
    EXPECT_TRUE(log.contains("Preset not present 1", 300));
}

TEST_F(GimbalPresets, ExtensionUnitQueryFailures) {
    struct Case {
        const char* why;
        int writeResult, readResult;
        platform::XuBlock answer;
        const char* text;
    };
    const Case cases[] = {
        {"write", -1, 0, queryAnswer({0xAA, 1}), "query gimbal preset failed"},
        {"read", 0, -1, queryAnswer({0xAA, 1}), "get gimbal preset failed"},
        {"marker", 0, 0, queryAnswer({0xAB, 1}), "Preset info invalid 171 1"},
        {"kind", 0, 0, queryAnswer({0xAA, 2}), "Preset info invalid 170 2"},
        {"name length", 0, 0, queryAnswer({0xAA, 1, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0, 48}),
         "Preset info name len error 48"},
    };
    for (const Case& k : cases) {
        FakeTarget t;
        t.mode = kModeUsb;
        t.product = 0;
        t.xuResult = k.writeResult;
        t.xuReadResult = k.readResult;
        t.xuReads.push_back(k.answer);
        AiCommands commands(t);
        LogCapture lines;
        PresetPosInfo info;
        info.id = 42;
        EXPECT_EQ(commands.aiGetGimbalPresetInfoWithIdR(&info, 6, nullptr, nullptr, GetMethodSync), -1)
            << k.why;
        EXPECT_TRUE(lines.contains(k.text, 100)) << k.why;
        // On every failure the record keeps its old id.
        EXPECT_EQ(info.id, 42) << k.why;
    }
    EXPECT_EQ(c.aiGetGimbalPresetInfoWithIdR(nullptr, 6, nullptr, nullptr, GetMethodSync), -1);
}

// Off the USB link, products 0 and 1 query over the protocol too.
TEST_F(GimbalPresets, ProductsZeroAndOneQueryOverTheNetwork) {
    useLink(kModeNet, 0);
    PresetPosInfo info;
    // No reply is queued, so the protocol read fails. It must still have gone out as command 53,
    // with no extension-unit write.
    EXPECT_EQ(c.aiGetGimbalPresetInfoWithIdR(&info, 6, nullptr, nullptr, GetMethodSync), -1);
    ASSERT_EQ(target.sent.size(), 1u);
    EXPECT_EQ(target.sent[0].request.row.cmdId, 53);
    EXPECT_TRUE(target.xuWrites.empty());
}

// Hundredths are truncated toward zero and held to the 16-bit range.
TEST(PresetHundredths, TruncateAndSaturate) {
    struct Case {
        double value;
        int16_t expected;
    };
    // Traced: -1.239 gives -123.9, truncated to -123. 400.0 gives 40000 and clamps to 32767. NaN
    // gives 0, and 0.004 gives 0.4, which truncates to 0.
    const Case cases[] = {{1.5, 150},      {-2.25, -225},     {-1.239, -123},   {1.239, 123},
                          {327.67, 32767}, {400.0, 32767},    {-400.0, -32768}, {1e30, 32767},
                          {-1e30, -32768}, {std::nan(""), 0}, {0.004, 0},       {-0.009, 0}};
    for (const Case& k : cases)
        EXPECT_EQ(hundredths(k.value), k.expected) << k.value;
}

} // namespace
} // namespace korvel
