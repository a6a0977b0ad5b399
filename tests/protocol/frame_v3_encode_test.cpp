#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "frame_vectors.h"
#include "korvel/protocol/frame_codec.h"
#include "korvel/protocol/frame_token.h"
#include "support/log_capture.h"

using namespace korvel;
using namespace korvel::test;

namespace {

using FrameBuffer = std::array<uint8_t, kFrameBufferSize>;

struct V3EncodeCase {
    const char* name;
    uint32_t linkMode;
    uint32_t frameType;
    uint16_t seq;
    uint8_t receiver, receiverIdx, sender, senderIdx, cmdSet;
    uint16_t cmdId;
    Bytes payload;
    const Bytes& expected;
    uint8_t senderAfter, senderIdxAfter;
};

DevMsg messageFor(const V3EncodeCase& c) {
    DevMsg msg;
    msg.len = static_cast<uint16_t>(12 + c.payload.size());
    msg.frameType = c.frameType;
    msg.seq = c.seq;
    msg.receiver = c.receiver;
    msg.receiverIdx = c.receiverIdx;
    msg.sender = c.sender;
    msg.senderIdx = c.senderIdx;
    msg.cmdSet = c.cmdSet;
    msg.cmdId = c.cmdId;
    msg.protoVer = 3;
    msg.linkMode = c.linkMode;
    std::copy(c.payload.begin(), c.payload.end(), msg.payload);
    return msg;
}

class V3Encode : public ::testing::Test {
protected:
    void SetUp() override { setFrameToken(kTestToken); }
};

} // namespace

TEST_F(V3Encode, FramesMatchTheHandWorkedBytes) {
    const V3EncodeCase cases[] = {
        {"request without payload, USB: 12 bytes",
         0,
         0,
         0x1234,
         1,
         0,
         11,
         0,
         1,
         79,
         {},
         kV3UsbRequest,
         11,
         0},
        {"same on the network: token extension, sender 6",
         1,
         0,
         0x1234,
         1,
         0,
         11,
         0,
         1,
         79,
         {},
         kV3NetworkRequest,
         6,
         0},
        {"one-way with payload, USB",
         0,
         1,
         5,
         1,
         0,
         11,
         0,
         1,
         79,
         {0x32, 0, 0, 0},
         kV3UsbOneWayWithPayload,
         11,
         0},
        {"request with payload, network",
         1,
         0,
         0xBEEF,
         3,
         0,
         11,
         0,
         3,
         95,
         {1, 2},
         kV3NetworkRequestWithPayload,
         6,
         0},
        {"MTP link writes sender 11 over what the command set",
         2,
         0,
         0x1234,
         1,
         0,
         6,
         0,
         1,
         79,
         {},
         kV3UsbRequest,
         11,
         0},
        {"link mode 3: sender 6 index 1, receiver index forced to 0",
         3,
         2,
         0,
         2,
         2,
         11,
         0,
         2,
         3,
         {},
         kV3LinkMode3Response,
         6,
         1},
        {"unknown numbers; unknown link mode keeps the sender",
         9,
         0,
         1,
         99,
         0,
         3,
         2,
         50,
         7,
         {},
         kV3UnknownNumbers,
         3,
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DevMsg msg = messageFor(c);
        FrameBuffer frame{};
        encodeV3(msg, frame.data());
        finishV3(frame.data());

        ASSERT_EQ(msg.len, c.expected.size());
        EXPECT_EQ(Bytes(frame.begin(), frame.begin() + msg.len), c.expected);
        EXPECT_TRUE(std::all_of(frame.begin() + msg.len, frame.end(), [](uint8_t b) { return b == 0; }))
            << "bytes written past the frame";
        EXPECT_EQ(msg.sender, c.senderAfter);
        EXPECT_EQ(msg.senderIdx, c.senderIdxAfter);
        EXPECT_EQ(msg.receiverIdx, 0);
    }
}

TEST_F(V3Encode, EncodeLeavesBothCrcsForTheFinishStep) {
    DevMsg msg;
    msg.len = 16;
    msg.frameType = 1;
    msg.seq = 5;
    msg.receiver = 1;
    msg.cmdSet = 1;
    msg.cmdId = 79;
    msg.protoVer = 3;
    msg.payload[0] = 0x32;
    FrameBuffer frame{};
    encodeV3(msg, frame.data());

    Bytes expected = kV3UsbOneWayWithPayload;
    expected[6] = expected[7] = 0;   // header CRC
    expected[14] = expected[15] = 0; // payload CRC
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + msg.len), expected);
}

TEST_F(V3Encode, PayloadTooLargeForTheBufferIsCutNotOverrun) {
    LogCapture log;
    DevMsg msg;
    msg.len = 12 + 1024;
    msg.protoVer = 3;
    msg.linkMode = 1;
    std::fill(std::begin(msg.payload), std::end(msg.payload), 0x5A);
    FrameBuffer frame{};
    encodeV3(msg, frame.data());
    finishV3(frame.data());

    // 20 header bytes + 4 block bytes leave 1000 payload bytes in 1024.
    EXPECT_EQ(msg.len, kFrameBufferSize);
    EXPECT_EQ(frame[20] | (frame[21] << 8), 1000);
    EXPECT_EQ(frame[1023], 0x5A);
    EXPECT_TRUE(log.contains("payload of 1024 bytes does not fit a frame, cut to 1000", 100));
}
