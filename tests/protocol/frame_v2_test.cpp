/*
 * Tests the V2 frame codec against hand-worked byte vectors. encodeV2 lays a DevMsg out in working
 * order, finishV2 turns that into the wire frame with its checksums, and decodeV2 parses a wire
 * frame back into a record. Encoding must leave msg.len and the sender unchanged and must write
 * nothing past the frame. Decoding returns 0 or a numeric rejection code, leaves a rejected buffer
 * as it was, and logs nothing in any case shown here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <utility>

#include "frame_vectors.h"
#include "korvel/protocol/frame_codec.h"
#include "message_builder.h"
#include "support/log_capture.h"

using namespace korvel;
using namespace korvel::test;

namespace {

using FrameBuffer = std::array<uint8_t, kFrameBufferSize>;

// Fields that are not named keep their MsgFields defaults, so receiverIdx, senderIdx and protoVer
// are 0.
MsgFields v2Message(uint32_t frameType, uint16_t seq, uint8_t receiver, uint8_t sender, uint8_t cmdSet,
                    uint16_t cmdId, Bytes payload) {
    // Link 1: V2 never rewrites the sender, whatever the link.
    return {.frameType = frameType,
            .seq = seq,
            .receiver = receiver,
            .sender = sender,
            .cmdSet = cmdSet,
            .cmdId = cmdId,
            .payload = std::move(payload),
            .linkMode = 1};
}

} // namespace

TEST(V2Encode, FramesMatchTheHandWorkedBytes) {
    const struct {
        const char* name;
        MsgFields msg;
        const Bytes& expected;
    } cases[] = {
        {"request with payload", v2Message(0, 0x0102, 2, 11, 2, 4, {0xAB, 0xCD}), kV2HostRequest},
        {"one-way, logical set 3 id 95 unknown in V2", v2Message(1, 0x00FF, 3, 11, 3, 95, {}),
         kV2HostOneWayUnknownId},
        {"response, unknown receiver, set without id table", v2Message(2, 0xA0B0, 13, 6, 6, 0, {0x7F}),
         kV2HostResponse},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // makeMsg sets len to 12 plus the payload size, and the expected vectors are exactly that
        // many bytes long.
        DevMsg msg = makeMsg(c.msg);
        const uint16_t lenBefore = msg.len;
        FrameBuffer frame{};
        encodeV2(msg, frame.data());
        finishV2(frame.data());

        EXPECT_EQ(msg.len, lenBefore);
        EXPECT_EQ(Bytes(frame.begin(), frame.begin() + msg.len), c.expected);
        // The buffer starts zeroed, so any nonzero byte past msg.len would mean encodeV2 or
        // finishV2 wrote outside the frame.
        EXPECT_TRUE(allZeroFrom(frame.data() + msg.len, frame.data() + frame.size()));
        EXPECT_EQ(msg.sender, c.msg.sender);
    }
}

// Without finishV2 the frame still holds working-order fields; seq 0x0102, for example, is stored
// as 02 01.
TEST(V2Encode, EncodeWritesLittleEndianWorkingOrder) {
    DevMsg msg = makeMsg(v2Message(0, 0x0102, 2, 11, 2, 4, {0xAB, 0xCD}));
    FrameBuffer frame{};
    encodeV2(msg, frame.data());
    const Bytes expected = {0xAA, 0x0E, 0x00, 0x12, 0x02, 0x01, 0x00,
                            0x00, 0x00, 0xE2, 0x22, 0x20, 0xAB, 0xCD};
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 14), expected);
}

TEST(V2Finish, HeaderCheckVersion2GetsItsCrc8) {
    // kV2CameraResponseCrc8 in working order: verLen 0x2011, seq 0x0102 and cmdWord 0x2022 little-endian.
    Bytes working = {0xAA, 0x11, 0x20, 0x01, 0x02, 0x01, 0x00, 0x00, 0x00,
                     0x2E, 0x22, 0x20, 0x00, 0xDE, 0xAD, 0xBE, 0xEF};
    FrameBuffer frame{};
    std::copy(working.begin(), working.end(), frame.begin());
    finishV2(frame.data());
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 17), kV2CameraResponseCrc8);
}

TEST(V2Decode, HeaderCheckVersion2Frame) {
    LogCapture log;
    Bytes buf = kV2CameraResponseCrc8;
    DevMsg msg;
    ASSERT_EQ(decodeV2(buf.data(), buf.size(), &msg), 0);
    // Result 17 - 13 = 4; byte 12 is not passed on.
    expectRecord(msg, {17, 2, 0x0102, 14, 0, 2, 0, 2, 34, 0, 4, {0xDE, 0xAD, 0xBE, 0xEF}});
    // A successful V2 decode leaves no log line.
    EXPECT_TRUE(log.lines().empty());
}

TEST(V2Decode, LongAnswersNeverLookLikeFailures) {
    // V2 has no error bit: a payload of 128 bytes or more must not give a result with the high bit set, which
    // every getter reads as a failure. The result counts modulo 128 as in V3; all 200 bytes are copied.
    Bytes buf = v2CameraResponse200();
    DevMsg msg;
    ASSERT_EQ(decodeV2(buf.data(), buf.size(), &msg), 0);
    // len 213 is the 13 header and result bytes plus 200 payload bytes, and result 72 is 200 mod
    // 128.
    expectRecord(msg, {213, 2, 0x0102, 14, 0, 2, 0, 2, 34, 0, 72, countingBytes(200)});
}

// These cases show the mapping: bit 0 set gives type 2 whatever else is set, bit 1 alone gives
// type 0, neither bit gives type 1, and a higher bit such as 0x10 changes nothing.
TEST(V2Decode, FlagsGiveTheFrameType) {
    // L 13, seq 9, nodes 0x6E, cmdWord 0x1FFF, byte 12 = 00; only the flags byte and the CRC-16 differ.
    const struct {
        uint8_t flags, crcHigh, crcLow;
        uint32_t frameType;
    } cases[] = {
        {0x00, 0xA7, 0xF3, 1}, {0x01, 0x62, 0xA2, 2},
        {0x02, 0x6D, 0x52, 0}, {0x03, 0xA8, 0x03, 2}, // the response bit wins
        {0x12, 0xF8, 0x53, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        Bytes buf = {0xAA,     0x00, 0x0D, c.flags, 0x00, 0x09, c.crcHigh,
                     c.crcLow, 0x00, 0x6E, 0x1F,    0xFF, 0x00};
        DevMsg msg;
        ASSERT_EQ(decodeV2(buf.data(), buf.size(), &msg), 0);
        EXPECT_EQ(msg.frameType, c.frameType);
        // The result is len minus 13, so a 13-byte frame gives 0.
        EXPECT_EQ(msg.result(), 0);
        EXPECT_EQ(msg.len, 13);
    }
}

TEST(V2Decode, RejectsSilentlyWithTheRightCode) {
    Bytes tooLong(1037, 0);
    tooLong[0] = 0xAA;
    // The buffer really holds 1037 bytes, so the frame fits the read and is rejected only because
    // it is too large for a record.
    tooLong[1] = 0x04; // L = 0x40D = 1037: a payload of 1024 bytes would not fit behind the result byte
    tooLong[2] = 0x0D;
    // Codes shown here: 1 for the start byte, 2 for a frame too short for a header, 3 for a length
    // that fits neither the buffer nor a record, 4 for the CRC-8, and 5 for the CRC-16. Each case
    // passes len as the read length, which can be shorter than the vector.
    const struct {
        const char* name;
        Bytes frame;
        size_t len;
        int code;
    } cases[] = {
        {"shorter than a header", kV2CameraResponseCrc8, 11, 2},
        {"bad start byte", with(kV2CameraResponseCrc8, 0, 0x55), 17, 1},
        {"length beyond the buffer", kV2CameraResponseCrc8, 16, 3},
        {"length inside the header", with(kV2HostOneWayUnknownId, 2, 0x0B), 12, 2},
        {"larger than a record holds", tooLong, 1037, 3},
        {"CRC-8", with(kV2CameraResponseCrc8, 8, 0x69), 17, 4},
        {"CRC-16", with(kV2CameraResponseCrc8, 16, 0xEE), 17, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        Bytes buf = c.frame;
        DevMsg msg;
        EXPECT_EQ(decodeV2(buf.data(), c.len, &msg), c.code);
        EXPECT_EQ(buf, c.frame) << "a rejected buffer keeps its bytes";
        EXPECT_TRUE(log.lines().empty());
    }
    DevMsg msg;
    // A null buffer is rejected with code 14.
    EXPECT_EQ(decodeV2(nullptr, 17, &msg), 14);
}
