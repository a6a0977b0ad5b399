// The parse functions on their own: layouts worked out by hand, answers cut short, names that are not Base64,
// lists longer than the record holds.
#include <gtest/gtest.h>

#include <string>

#include "korvel/base/base64.h"
#include "korvel/commands/ai_answers.h"
#include "korvel/commands/preset_codecs.h"
#include "wire_bytes.h"

namespace korvel {
namespace {

using namespace test;

PresetPosInfo parsed(void (*parse)(const uint8_t*, uint8_t, PresetPosInfo&), const Bytes& answer) {
    PresetPosInfo p;
    p.pos5 = 99.0f, p.nameLen = 99; // every parse writes a whole record
    parse(answer.data(), static_cast<uint8_t>(answer.size()), p);
    return p;
}

Bytes networkHeader() {
    return cat({{9, 0, 0, 0, 0}, kF1, kF2, kF05, kF3, kF025, kF05, kF1, kFMinus1});
}

TEST(PresetParses, NetworkNamesAreDecodedCutOrDropped) {
    PresetPosInfo p = parsed(parsePresetNetwork, cat({networkHeader(), {'Y', 'W', 'J', 'j', 0, 'x'}}));
    EXPECT_STREQ(p.name, "abc");
    EXPECT_EQ(p.nameLen, 3);
    EXPECT_EQ(p.pos5, -1.0f);

    // Not Base64: the positions stand, the name is empty.
    p = parsed(parsePresetNetwork, cat({networkHeader(), {'Y', '!', 'J', 'j', 0}}));
    EXPECT_EQ(p.nameLen, 0);
    EXPECT_STREQ(p.name, "");
    EXPECT_EQ(p.pos1, 0.5f);

    // 66 name bytes (88 characters, the most an answer holds after the header) are cut to 63.
    const std::string text = base64Encode(std::string(66, 'q'));
    ASSERT_EQ(text.size(), 88u);
    Bytes answer = networkHeader();
    answer.insert(answer.end(), text.begin(), text.end());
    answer.push_back(0);
    p = parsed(parsePresetNetwork, answer);
    EXPECT_EQ(p.nameLen, 63);
    EXPECT_EQ(std::string(p.name), std::string(63, 'q'));

    // A text without its zero ends with the answer.
    answer = cat({networkHeader(), {'Y', 'W', 'J', 'j'}});
    EXPECT_STREQ(parsed(parsePresetNetwork, answer).name, "abc");
}

TEST(PresetParses, ShortAnswersReadAsZero) {
    const PresetPosInfo p = parsed(parsePresetCompact, {7, 0, 0, 0, 0x2C, 0x01});
    EXPECT_EQ(p.id, 7);
    EXPECT_FLOAT_EQ(p.pos3, 3.0f);
    EXPECT_EQ(p.pos1, 0.0f);
    EXPECT_EQ(p.boxSize, 0.0f);
    EXPECT_EQ(p.pos5, 0.0f);
    EXPECT_EQ(parsed(parsePresetFloat, {}).id, 0);
}

// Left 300, top 300, right 100, bottom 100: the box reads negative, as the camera framed it.
TEST(PresetParses, CompactFramingIsHalfTheBoxSides) {
    const PresetPosInfo p = parsed(
        parsePresetCompact, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x2C, 0x01, 0x2C, 0x01, 100, 0, 100, 0});
    EXPECT_FLOAT_EQ(p.box1, -1.0f);
    EXPECT_FLOAT_EQ(p.box2, -1.0f);
    EXPECT_FLOAT_EQ(p.boxSize, -2.0f);
}

// The compact encoding's framing reads back through the compact parse (hundredths lost to truncation).
TEST(PresetParses, CompactFramingReadsBack) {
    PresetPosInfo info = samplePreset();
    info.box1 = 0.75f, info.box2 = 1.25f, info.boxSize = 2.0f;
    const Bytes form = encodePresetCompact(info);
    ASSERT_EQ(form.size(), 24u);
    // Left 0.75 × 100 + 2 × 50 = 175, top 225, right 175 + 150 = 325, bottom 225 + 250 = 475.
    EXPECT_EQ(Bytes(form.begin() + 12, form.end()),
              (Bytes{175, 0, 225, 0, 0x45, 0x01, 0xDB, 0x01, 0, 0, 0, 0}));
    const PresetPosInfo back = parsed(parsePresetCompact, form);
    EXPECT_FLOAT_EQ(back.box1, 0.75f);
    EXPECT_FLOAT_EQ(back.box2, 1.25f);
    EXPECT_FLOAT_EQ(back.boxSize, 2.0f);
}

TEST(PresetParses, NetworkNamesUseTheFirstNameLenBytes) {
    PresetPosInfo info = samplePreset();
    info.nameLen = 2;
    Bytes form = encodePresetNetwork(info);
    EXPECT_EQ(Bytes(form.begin() + 37, form.end()), (Bytes{'Y', 'W', 'I', '=', 0}));
    // Out-of-range lengths are held to the name field.
    info.nameLen = -5;
    EXPECT_EQ(encodePresetNetwork(info).size(), 38u);
    info.nameLen = 1000;
    EXPECT_EQ(encodePresetNetwork(info).size(), 37u + 88 + 1);
}

TEST(ListParses, CountsAndCapacity) {
    DevDataArray list;
    const Bytes five = {1, 2, 3, 4, 5};
    parseByteList(five.data(), 5, list);
    EXPECT_EQ(list.count, 5);
    EXPECT_EQ(list.values[4], 5);

    const Bytes ten = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0};
    parseI32List(ten.data(), 10, list);
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(list.values[1], 2);
    EXPECT_EQ(list.values[4], 0);

    // The record holds 16 ids; the count says how many it holds.
    const Bytes many(40, 7);
    parseByteList(many.data(), 40, list);
    EXPECT_EQ(list.count, 16);
    EXPECT_EQ(list.values[15], 7);
    parseI32List(many.data(), 40, list);
    EXPECT_EQ(list.count, 10);
    const Bytes more(100, 1);
    parseI32List(more.data(), 100, list);
    EXPECT_EQ(list.count, 16);
}

TEST(NameParses, RawAndBase64) {
    DevDataArray name;
    const Bytes raw(80, 'r');
    parseNameRaw(raw.data(), 80, name);
    EXPECT_EQ(name.count, 63);
    EXPECT_EQ(std::string(name.text), std::string(63, 'r'));

    const Bytes text = {'a', 'G', 'k', '='};
    parseNameBase64(text.data(), 4, name);
    EXPECT_EQ(name.count, 2);
    EXPECT_STREQ(name.text, "hi");

    const Bytes bad = {'a', 'G', 'k'};
    parseNameBase64(bad.data(), 3, name);
    EXPECT_EQ(name.count, 0);
    EXPECT_STREQ(name.text, "");
}

// Elsewhere than USB the gimbal state is the answer's words 1 to 8; word 0 is not part of it.
TEST(GimbalStateParses, WordsOneToEight) {
    const Bytes words = cat({kF3, kF1, kF2, kF05, kF025, kFMinus1, kF15, kF0, kF3});
    AiGimbalStateInfo state;
    state.values[0] = 7.0f;
    parseGimbalStateWords(words.data(), static_cast<uint8_t>(words.size()), state);
    const float expected[9] = {0, 1.0f, 2.0f, 0.5f, 0.25f, -1.0f, 1.5f, 0, 3.0f};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(state.values[i], expected[i]) << i;
}

TEST(AiStatusParses, ChosenByVersionThenProduct) {
    EXPECT_EQ(aiStatusParseFor(0, 2), parseAiStatusV0);
    EXPECT_EQ(aiStatusParseFor(0, 3), parseAiStatusV0);
    EXPECT_EQ(aiStatusParseFor(3, 2), parseAiStatusType2);
    for (int product : {0, 1, 3, 7, 8})
        EXPECT_EQ(aiStatusParseFor(3, product), parseAiStatusOther) << product;
}

} // namespace
} // namespace korvel
