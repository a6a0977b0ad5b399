// The extension-unit operations: one control block each on control 6, bytes from the operation table.
#include <gtest/gtest.h>

#include "support/fake_target.h"
#include "korvel/commands/camera_commands.h"

namespace korvel {
namespace {

// One extension-unit row: name is both the trace label and the start of the success and failure
// log lines, and head is the start of the 60-byte block the call must write.
struct XuCase {
    const char* name;
    std::function<int(CameraCommands&)> call;
    std::vector<uint8_t> head; // code, count, arguments; the rest of the 60 bytes is zero
};

// Rows that share a name cover value handling. Mask level is clamped into 0..100: 150 gives 100,
// -5 gives 0, 42 stays. Button mode and audio control keep only the low byte: 0x102 gives 2, and
// 300 (0x12C) gives 0x2C. Background enable and mic disabled are inverted, so true writes 0.
const std::vector<XuCase>& xuCases() {
    static const std::vector<XuCase> cases = {
        {"cameraSetMediaModeU",
         [](CameraCommands& c) { return c.cameraSetMediaModeU(MediaMode(2)); },
         {0x00, 1, 2}},
        {"cameraSetFovU", [](CameraCommands& c) { return c.cameraSetFovU(FovType(1)); }, {0x04, 1, 1}},
        {"cameraSetBgModeU",
         [](CameraCommands& c) { return c.cameraSetBgModeU(MediaBgMode(3)); },
         {0x05, 1, 3}},
        {"cameraSetMaskLevelU", [](CameraCommands& c) { return c.cameraSetMaskLevelU(150); }, {0x06, 1, 100}},
        {"cameraSetMaskLevelU", [](CameraCommands& c) { return c.cameraSetMaskLevelU(-5); }, {0x06, 1, 0}},
        {"cameraSetMaskLevelU", [](CameraCommands& c) { return c.cameraSetMaskLevelU(42); }, {0x06, 1, 42}},
        {"cameraSetButtonModeU",
         [](CameraCommands& c) { return c.cameraSetButtonModeU(0x102); },
         {0x07, 1, 2}},
        {"cameraSetCustomizeButtonActionU",
         [](CameraCommands& c) {
             // The three ButtonAction fields go out in field order after a count of 3.
             return c.cameraSetCustomizeButtonActionU(ButtonAction{1, 2, 3});
         },
         {0x08, 3, 1, 2, 3}},
        {"cameraSetSuspendTimeU",
         [](CameraCommands& c) { return c.cameraSetSuspendTimeU(0x1234); },
         {0x0B, 2, 0x34, 0x12}},
        {"cameraSetVerticalModeU",
         [](CameraCommands& c) { return c.cameraSetVerticalModeU(1); },
         {0x0C, 1, 1}},
        {"cameraSetAutoFramingModeU",
         [](CameraCommands& c) {
             // Two values become two argument bytes in the order given. Boot mode instead packs
             // its pair into one byte, so 3 and 5 become 0x35.
             return c.cameraSetAutoFramingModeU(AutoFramingType(4), AutoFramingType(5));
         },
         {0x0D, 2, 4, 5}},
        {"cameraSetResourceActionU",
         [](CameraCommands& c) { return c.cameraSetResourceActionU(6, 7); },
         {0x0E, 2, 6, 7}},
        {"cameraSetBgColorU",
         [](CameraCommands& c) { return c.cameraSetBgColorU(MediaBgModeColorType(9)); },
         {0x10, 1, 9}},
        {"cameraSetBgEnableU", [](CameraCommands& c) { return c.cameraSetBgEnableU(true); }, {0x11, 1, 0}},
        {"cameraSetBgEnableU", [](CameraCommands& c) { return c.cameraSetBgEnableU(false); }, {0x11, 1, 1}},
        {"cameraSetDisableSleepWithoutStreamU",
         [](CameraCommands& c) { return c.cameraSetDisableSleepWithoutStreamU(true); },
         {0x12, 1, 1}},
        {"cameraSetMicrophoneDuringSleepU",
         [](CameraCommands& c) { return c.cameraSetMicrophoneDuringSleepU(1); },
         {0x13, 1, 1}},
        {"cameraSetImageFlipHorizonU",
         [](CameraCommands& c) { return c.cameraSetImageFlipHorizonU(1); },
         {0x14, 1, 1}},
        {"cameraSetAudioCtrlStateU",
         [](CameraCommands& c) { return c.cameraSetAudioCtrlStateU(AudioCtrlCmdType(2), 300); },
         {0x15, 2, 2, 0x2C}},
        {"cameraSetAiModeU",
         [](CameraCommands& c) { return c.cameraSetAiModeU(AiWorkModeType(3), 1); },
         {0x16, 2, 3, 1}},
        {"cameraSetAudioAutoGainU",
         [](CameraCommands& c) { return c.cameraSetAudioAutoGainU(1); },
         {0x17, 1, 1}},
        {"cameraSetLedCtrlU", [](CameraCommands& c) { return c.cameraSetLedCtrlU(2); }, {0x18, 1, 2}},
        {"cameraSetBootModeU",
         [](CameraCommands& c) { return c.cameraSetBootModeU(AiWorkModeType(3), AiSubModeType(5)); },
         {0x19, 1, 0x35}},
        {"cameraSetAudioDistanceU",
         [](CameraCommands& c) { return c.cameraSetAudioDistanceU(8); },
         {0x1B, 1, 8}},
        {"cameraSetAudioMicDisabledU",
         [](CameraCommands& c) { return c.cameraSetAudioMicDisabledU(true); },
         {0x1C, 1, 0}},
        {"cameraSetAudioMicDisabledU",
         [](CameraCommands& c) { return c.cameraSetAudioMicDisabledU(false); },
         {0x1C, 1, 1}},
        {"cameraDevRenameU",
         [](CameraCommands& c) { return c.cameraDevRenameU("cam"); },
         {0x1D, 3, 'c', 'a', 'm', 0}},
    };
    // Rename writes the string length as the count, then the characters, and the byte after them
    // stays 0. Suspend time is the one two-byte value, so 0x1234 goes as 34 12.
    return cases;
}

// Every row writes to extension-unit control 6 and sends nothing through the engine. The same
// CameraCommands is then reused to check the failing path.
TEST(CameraExtensionUnitOps, EachWritesItsBlockWithItsOwnTexts) {
    for (const XuCase& c : xuCases()) {
        SCOPED_TRACE(c.name);
        test::FakeTarget target;
        CameraCommands commands(target);
        test::LogCapture log;
        ASSERT_EQ(c.call(commands), 0);
        ASSERT_EQ(target.xuWrites.size(), 1u);
        EXPECT_EQ(target.xuWrites[0].first, 6);
        // The value-initialised block is all zero, so copying head over its start gives the full
        // expected 60 bytes.
        platform::XuBlock expected{};
        std::copy(c.head.begin(), c.head.end(), expected.begin());
        EXPECT_EQ(target.xuWrites[0].second, expected);
        // to_string prints the code in decimal, so rename's 0x1D is logged as 29.
        EXPECT_TRUE(
            log.contains(std::string(c.name) + " " + std::to_string(c.head[0]) + " successfully", 400));
        EXPECT_TRUE(target.sent.empty());

        // Makes the write report failure, so the call must return -1 and log the failed line. The
        // second write it records is not inspected.
        target.xuResult = -1;
        EXPECT_EQ(c.call(commands), -1);
        EXPECT_TRUE(log.contains(std::string(c.name) + " " + std::to_string(c.head[0]) + " failed", 100));
    }
}

// The block layout leaves 57 bytes for the name: code at 0, count at 1, characters at 2..58, and
// byte 59 left 0.
TEST(CameraExtensionUnitOps, RenameFitsAtMost57Characters) {
    test::FakeTarget target;
    CameraCommands commands(target);
    test::LogCapture log;
    const std::string longest(57, 'n');
    ASSERT_EQ(commands.cameraDevRenameU(longest), 0);
    EXPECT_EQ(target.xuWrites[0].second[1], 57);
    EXPECT_EQ(target.xuWrites[0].second[58], 'n');
    EXPECT_EQ(target.xuWrites[0].second[59], 0);
    // One more character is refused before any write, so xuWrites keeps its single entry, and the
    // log names the length as 58.
    EXPECT_EQ(commands.cameraDevRenameU(longest + "x"), -1);
    EXPECT_EQ(target.xuWrites.size(), 1u);
    EXPECT_TRUE(log.containsFragment("cameraDevRenameU: name of 58 characters"));
}

} // namespace
} // namespace korvel
