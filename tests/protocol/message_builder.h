/*
 * MsgFields and makeMsg turn the fields a command sets into a DevMsg, RecordFields and
 * expectRecord compare a decoded DevMsg field by field, and with and allZeroFrom patch and inspect
 * byte vectors.
 */
#pragma once
// Building outgoing records and checking decoded ones in the frame tests.
#include <gtest/gtest.h>

#include <algorithm>

#include "frame_vectors.h"
#include "korvel/protocol/dev_msg.h"

namespace korvel::test {

// What a command fills in; len follows from the payload.
struct MsgFields {
    uint32_t frameType = 0;
    uint16_t seq = 0;
    // Sender defaults to 11, which the V3 USB cases also expect after encoding.
    uint8_t receiver = 0, receiverIdx = 0, sender = 11, senderIdx = 0, cmdSet = 0;
    uint16_t cmdId = 0;
    Bytes payload{};
    uint32_t protoVer = 0, linkMode = 0;
};

inline DevMsg makeMsg(const MsgFields& f) {
    DevMsg msg;
    // len counts a 12-byte header plus the payload; the encoders may set it again.
    msg.len = static_cast<uint16_t>(12 + f.payload.size());
    msg.frameType = f.frameType;
    msg.seq = f.seq;
    msg.receiver = f.receiver;
    msg.receiverIdx = f.receiverIdx;
    msg.sender = f.sender;
    msg.senderIdx = f.senderIdx;
    msg.cmdSet = f.cmdSet;
    msg.cmdId = f.cmdId;
    msg.protoVer = f.protoVer;
    msg.linkMode = f.linkMode;
    // The outgoing payload starts at payload[0]. Decoded records hold the result byte there and
    // the data from payload[1], which is why expectRecord reads from payload + 1.
    std::copy(f.payload.begin(), f.payload.end(), msg.payload);
    return msg;
}

// What a decoded record must hold (wire numbers).
struct RecordFields {
    uint16_t len;
    uint32_t frameType;
    uint16_t seq;
    uint8_t receiver, receiverIdx, sender, senderIdx, cmdSet;
    uint16_t cmdId;
    uint32_t protoVer;
    uint8_t result;
    Bytes payload{};
};

inline void expectRecord(const DevMsg& msg, const RecordFields& r) {
    EXPECT_EQ(msg.len, r.len);
    EXPECT_EQ(msg.frameType, r.frameType);
    EXPECT_EQ(msg.seq, r.seq);
    EXPECT_EQ(msg.receiver, r.receiver);
    EXPECT_EQ(msg.receiverIdx, r.receiverIdx);
    EXPECT_EQ(msg.sender, r.sender);
    EXPECT_EQ(msg.senderIdx, r.senderIdx);
    EXPECT_EQ(msg.cmdSet, r.cmdSet);
    EXPECT_EQ(msg.cmdId, r.cmdId);
    EXPECT_EQ(msg.protoVer, r.protoVer);
    EXPECT_EQ(msg.result(), r.result);
    // Only as many bytes as the expected payload holds are compared, so an empty expected payload
    // checks no data.
    EXPECT_EQ(Bytes(msg.payload + 1, msg.payload + 1 + r.payload.size()), r.payload);
}

// b is taken by value, so the shared constant vector it comes from stays unchanged.
inline Bytes with(Bytes b, size_t offset, uint8_t value) {
    b[offset] = value;
    return b;
}

inline bool allZeroFrom(const uint8_t* begin, const uint8_t* end) {
    return std::all_of(begin, end, [](uint8_t b) { return b == 0; });
}

} // namespace korvel::test
