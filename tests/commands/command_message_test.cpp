/*
 * Checks that fillDevMsg copies a CommandRequest's row id and set, the protocol version and the
 * link mode into a DevMsg, with a length that grows with the payload.
 */
#include "korvel/commands/command_message.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

TEST(CommandMessage, RequestFillsTheRecordInLogicalNumbers) {
    DevMsg msg;
    // Preset so the check below shows that filling resets the sequence to 0.
    msg.seq = 77;
    ASSERT_TRUE(
        fillDevMsg(CommandRequest{cameraRow("cameraSetImageBrightnessR", 79), {50, 0, 0, 0}}, 3, 1, msg));
    EXPECT_EQ(msg.len, 16);
    EXPECT_EQ(msg.frameType, 0u);
    EXPECT_EQ(msg.seq, 0);
    EXPECT_EQ(msg.receiver, 1);
    EXPECT_EQ(msg.receiverIdx, 0);
    EXPECT_EQ(msg.sender, 11);
    EXPECT_EQ(msg.senderIdx, 0);
    EXPECT_EQ(msg.cmdId, 79);
    EXPECT_EQ(msg.cmdSet, 1);
    EXPECT_EQ(msg.protoVer, 3u);
    EXPECT_EQ(msg.linkMode, 1u);
    EXPECT_EQ(msg.payload[0], 50);
    EXPECT_EQ(msg.payload[4], 0);

    ASSERT_TRUE(fillDevMsg(CommandRequest{systemRow("sysMgGetWifiModeR", 1), {}, 0}, 0, 2, msg));
    // With no payload the length is 12, four less than with the four-byte payload above.
    EXPECT_EQ(msg.len, 12);
    EXPECT_EQ(msg.cmdSet, 13);
    EXPECT_EQ(msg.receiver, 20);
    EXPECT_EQ(msg.linkMode, 0u); // the request's own link mode wins
    EXPECT_EQ(msg.payload[0], 0);

    // A 1013-byte payload is refused.
    EXPECT_FALSE(fillDevMsg(CommandRequest{cameraRow("x", 1), std::vector<uint8_t>(1013, 1)}, 3, 1, msg));
}

} // namespace
} // namespace korvel
