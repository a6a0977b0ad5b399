// A few rows of the camera's wire tables, worked out by hand from the host's logical→wire translation.
#include "sim/wire_commands.h"

#include <gtest/gtest.h>

using namespace camsim;

TEST(WireCommands, RowsWorkedOutByHand) {
    struct Case {
        Command command;
        bool v3;
        std::optional<WireKey> key;
    };
    const Case cases[] = {
        {Command::DevUuid, true, WireKey{8, 96}},             // identity set 5 → 8, id 2 → 96
        {Command::DevSerial, false, WireKey{8, 99}},          // same numbers on V2
        {Command::RouteKeepAlive, true, WireKey{1, 34}},      // route set 6 → 1, id 2 → 34
        {Command::RouteKeepAlive, false, std::nullopt},       // V2 has no route ids
        {Command::ImageParamRanges, true, WireKey{2, 188}},   // camera set 1 → 2, id 125 → 188
        {Command::EventQuery, true, WireKey{2, 116}},         // id 124 → 116
        {Command::EventQuery, false, std::nullopt},           // V2 camera set 1 has no id 124
        {Command::WhiteBalanceSet, true, WireKey{2, 130}},    // id 54 → 130
        {Command::FaceFocusGet, false, WireKey{1, 466}},      // V2 camera set 1, id 4 → 466
        {Command::PositionChanged, true, WireKey{4, 238}},    // AI set 3 → 4, id 84 → 238
        {Command::DeviceNameGet, true, WireKey{13, 18}},      // system set 13 → 13, id 21 → 18
        {Command::ZoomGet, true, WireKey{2, 100}},            // camera id 44 → 100
        {Command::ExposureRangeGet, true, WireKey{2, 167}},   // id 7 → 167
        {Command::SystemTimeGet, true, WireKey{2, 641}},      // id 109 → 641
        {Command::DevRunStatusSet, true, WireKey{2, 643}},    // id 2 → 643 (also id 110)
        {Command::DevRunStatusSet, false, WireKey{1, 962}},   // V2 id 2 → 962
        {Command::ShellCommand, false, WireKey{1, 461}},      // V2 id 0 → 461
        {Command::AudioSourceGet, false, std::nullopt},       // V2 camera set 1 has no id 100
        {Command::FtpService, true, WireKey{9, 102}},         // maintenance set 11 → 9, id 0 → 102
        {Command::CopyFile, true, WireKey{9, 103}},           // id 1 → 103
        {Command::CopyFile, false, std::nullopt},             // V2 has no maintenance set
        {Command::PrepareLogArchive, false, WireKey{8, 106}}, // device set 5 → 8, id 10 → 106
        {Command::UpgradeShellText, true, WireKey{8, 107}},   // id 11 → 107
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(commandName(c.command));
        EXPECT_EQ(wireKey(c.command, c.v3), c.key);
        if (c.key) {
            EXPECT_EQ(commandAt(*c.key, c.v3), c.command);
        }
    }
}

TEST(WireCommands, EveryKeyNamesOneCommandPerVersion) {
    for (bool v3 : {true, false}) {
        for (int i = 0; i < static_cast<int>(Command::Count); ++i) {
            const auto command = static_cast<Command>(i);
            if (const auto key = wireKey(command, v3)) {
                EXPECT_EQ(commandAt(*key, v3), command) << commandName(command) << " v3=" << v3;
            }
        }
    }
}

TEST(WireCommands, NodesOfTheCameraAndTheHost) {
    EXPECT_EQ(wireNode(Node::Device, true), 13);
    EXPECT_EQ(wireNode(Node::Device, false), 8);
    EXPECT_EQ(wireNode(Node::HostUsb, true), 10);
    EXPECT_EQ(wireNode(Node::HostUsb, false), 14);
    EXPECT_EQ(wireNode(Node::HostNetwork, true), 12);
    EXPECT_TRUE(isCameraNode(18, true)); // system management
    EXPECT_FALSE(isCameraNode(10, true));
    EXPECT_FALSE(isCameraNode(12, true));
}
