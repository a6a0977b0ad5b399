/*
 * Tests encodeV3 and finishV3 together against hand-worked V3 frames. encodeV3 writes the header
 * and payload block in wire numbers, adds a token extension on network links, sets msg.len from
 * the resulting layout, and may rewrite the sender fields according to the link mode. finishV3
 * then fills in the header and payload CRCs. The fixture installs kTestToken so that network
 * frames carry a known token.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "frame_vectors.h"
#include "korvel/protocol/frame_codec.h"
#include "korvel/protocol/frame_token.h"
#include "message_builder.h"
#include "support/log_capture.h"

using namespace korvel;
using namespace korvel::test;

namespace {

using FrameBuffer = std::array<uint8_t, kFrameBufferSize>;

class V3Encode : public ::testing::Test {
protected:
    void SetUp() override { setFrameToken(kTestToken); }
};

// Logical set 1 id 79 to the camera, as the image brightness setter sends it.
MsgFields brightness(uint32_t linkMode) {
    return {.seq = 0x1234, .receiver = 1, .cmdSet = 1, .cmdId = 79, .protoVer = 3, .linkMode = linkMode};
}

} // namespace

TEST_F(V3Encode, FramesMatchTheHandWorkedBytes) {
    // Sender 6 is set beforehand so the case shows link mode 2 overwriting it with 11.
    MsgFields mtpWithNetworkSender = brightness(2);
    mtpWithNetworkSender.sender = 6;
    // Sender after encoding, as these cases show: link modes 0 and 2 give 11, mode 1 gives 6, mode
    // 3 gives 6 with index 1, and unknown mode 9 keeps the given sender and index. receiverIdx
    // ends at 0 in every case.
    const struct {
        const char* name;
        MsgFields msg;
        const Bytes& expected;
        uint8_t senderAfter, senderIdxAfter;
    } cases[] = {
        {"request without payload, USB: 12 bytes", brightness(0), kV3UsbRequest, 11, 0},
        {"same on the network: token extension, sender 6", brightness(1), kV3NetworkRequest, 6, 0},
        {"one-way with payload, USB",
         {.frameType = 1,
          .seq = 5,
          .receiver = 1,
          .cmdSet = 1,
          .cmdId = 79,
          .payload = {0x32, 0, 0, 0},
          .protoVer = 3},
         kV3UsbOneWayWithPayload,
         11,
         0},
        {"request with payload, network",
         {.seq = 0xBEEF,
          .receiver = 3,
          .cmdSet = 3,
          .cmdId = 95,
          .payload = {1, 2},
          .protoVer = 3,
          .linkMode = 1},
         kV3NetworkRequestWithPayload,
         6,
         0},
        {"MTP link writes sender 11 over what the command set", mtpWithNetworkSender, kV3UsbRequest, 11, 0},
        {"link mode 3: sender 6 index 1, receiver index forced to 0",
         {.frameType = 2,
          .receiver = 2,
          .receiverIdx = 2,
          .cmdSet = 2,
          .cmdId = 3,
          .protoVer = 3,
          .linkMode = 3},
         kV3LinkMode3Response,
         6,
         1},
        {"unknown numbers; unknown link mode keeps the sender",
         {.seq = 1,
          .receiver = 99,
          .sender = 3,
          .senderIdx = 2,
          .cmdSet = 50,
          .cmdId = 7,
          .protoVer = 3,
          .linkMode = 9},
         kV3UnknownNumbers,
         3,
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DevMsg msg = makeMsg(c.msg);
        FrameBuffer frame{};
        encodeV3(msg, frame.data());
        finishV3(frame.data());

        // encodeV3 recomputes len, so a network frame ends longer than the 12 plus payload that
        // makeMsg set.
        ASSERT_EQ(msg.len, c.expected.size());
        EXPECT_EQ(Bytes(frame.begin(), frame.begin() + msg.len), c.expected);
        EXPECT_TRUE(allZeroFrom(frame.data() + msg.len, frame.data() + frame.size()))
            << "bytes written past the frame";
        EXPECT_EQ(msg.sender, c.senderAfter);
        EXPECT_EQ(msg.senderIdx, c.senderIdxAfter);
        EXPECT_EQ(msg.receiverIdx, 0);
    }
}

// Zeroing the two CRC fields of the finished vector gives exactly what encodeV3 alone writes, so
// the two steps differ only in those four bytes.
TEST_F(V3Encode, EncodeLeavesBothCrcsForTheFinishStep) {
    DevMsg msg = makeMsg({.frameType = 1,
                          .seq = 5,
                          .receiver = 1,
                          .cmdSet = 1,
                          .cmdId = 79,
                          .payload = {0x32, 0, 0, 0},
                          .protoVer = 3});
    FrameBuffer frame{};
    encodeV3(msg, frame.data());

    Bytes expected = kV3UsbOneWayWithPayload;
    expected[6] = expected[7] = 0;   // header CRC
    expected[14] = expected[15] = 0; // payload CRC
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + msg.len), expected);
}

TEST_F(V3Encode, PayloadTooLargeForTheBufferIsCutNotOverrun) {
    LogCapture log;
    DevMsg msg = makeMsg({.payload = Bytes(1024, 0x5A), .protoVer = 3, .linkMode = 1});
    FrameBuffer frame{};
    encodeV3(msg, frame.data());
    finishV3(frame.data());

    // 20 header bytes + 4 block bytes leave 1000 payload bytes in 1024.
    EXPECT_EQ(msg.len, kFrameBufferSize);
    // Bytes 20 and 21 hold the payload length low byte first, and it shows the cut value 1000.
    // Byte 1023, the last byte of the buffer, is still payload.
    EXPECT_EQ(frame[20] | (frame[21] << 8), 1000);
    EXPECT_EQ(frame[1023], 0x5A);
    EXPECT_TRUE(log.contains("payload of 1024 bytes does not fit a frame, cut to 1000", 100));
}
