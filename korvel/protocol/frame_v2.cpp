// The V2 frame: big-endian on the wire, one CRC-16 over the whole frame, and an optional CRC-8 of the header.
// The encoder works in little-endian order and the finish step swaps the fields into wire order.
#include <algorithm>
#include <cstring>
#include <utility>

#include "korvel/base/bytes.h"
#include "korvel/base/crc.h"
#include "korvel/protocol/frame_codec.h"
#include "korvel/protocol/frame_common.h"
#include "korvel/protocol/wire_tables.h"

namespace korvel {
namespace {

using frame::kHeaderLen;

// Field offsets.
constexpr size_t kVerLenAt = 1;
constexpr size_t kFlagsAt = 3;
constexpr size_t kSeqAt = 4;
constexpr size_t kCrcAt = 6;
constexpr size_t kHeaderCheckAt = 8;
constexpr size_t kNodesAt = 9;
constexpr size_t kCmdWordAt = 10;
// Byte 12 of a received frame is not passed on; the payload starts after it.
constexpr size_t kReceivedPayload = 13;

constexpr uint8_t kFlagResponse = 0x01;
constexpr uint8_t kFlagWantsResponse = 0x02;
constexpr uint8_t kFlagHostBuilt = 0x10;

constexpr unsigned kHeaderCheckCrc8 = 2;
// Largest frame whose payload still fits DevMsg::payload after the result byte.
constexpr size_t kMaxDecodedFrame = kReceivedPayload + kMaxPayload - 1;

constexpr bool kV2 = false;

uint8_t flagsFor(uint32_t frameType) {
    switch (frameType) {
    case kFrameRequest:
        return kFlagWantsResponse;
    case kFrameResponse:
        return kFlagResponse;
    default:
        return 0;
    }
}

uint32_t frameTypeOf(uint8_t flags) {
    if (flags & kFlagResponse) return kFrameResponse;
    if (flags & kFlagWantsResponse) return kFrameRequest;
    return kFrameOneWay;
}

size_t frameLength(const uint8_t* wireOrder) {
    return static_cast<size_t>(((wireOrder[1] & 0x0F) << 8) | wireOrder[2]);
}
unsigned headerCheckVersion(const uint8_t* wireOrder) {
    return wireOrder[1] >> 4;
}

// The header check covers bytes 0-11 while the CRC-16 and the check itself are still zero: the sender
// computes it before the CRC-16, which then covers the finished byte 8.
uint8_t headerCrc8(uint8_t* frame) {
    uint8_t saved[3];
    std::memcpy(saved, frame + kCrcAt, 3);
    std::memset(frame + kCrcAt, 0, 3);
    const uint8_t crc = crc8(frame, kHeaderLen);
    std::memcpy(frame + kCrcAt, saved, 3);
    return crc;
}

} // namespace

void encodeV2(DevMsg& msg, uint8_t* frame) {
    // A record shorter than the header would send a cut-off header.
    const size_t requested = msg.len > kHeaderLen ? msg.len - kHeaderLen : 0;
    const size_t payloadLen = frame::payloadThatFits(requested, kHeaderLen);
    msg.len = static_cast<uint16_t>(kHeaderLen + payloadLen);

    frame[0] = frame::kStartByte;
    putLe16(frame + kVerLenAt, msg.len & 0xFFF);
    frame[kFlagsAt] = static_cast<uint8_t>((flagsFor(msg.frameType) & 3) | kFlagHostBuilt);
    putLe16(frame + kSeqAt, msg.seq);
    frame[kNodesAt] =
        static_cast<uint8_t>((wireNode(kV2, msg.receiver) & 0xF) | ((wireNode(kV2, msg.sender) & 0xF) << 4));
    const int set = wireCmdSet(kV2, msg.cmdSet) & 0xF;
    const int id = wireCmdId(kV2, msg.cmdSet, msg.cmdId) & 0xFFF;
    putLe16(frame + kCmdWordAt, static_cast<uint16_t>(id | (set << 12)));
    std::memcpy(frame + kHeaderLen, msg.payload, payloadLen);
}

void finishV2(uint8_t* frame) {
    std::swap(frame[kVerLenAt], frame[kVerLenAt + 1]);
    std::swap(frame[kSeqAt], frame[kSeqAt + 1]);
    std::swap(frame[kCmdWordAt], frame[kCmdWordAt + 1]);
    std::memset(frame + kCrcAt, 0, 3);
    if (headerCheckVersion(frame) == kHeaderCheckCrc8) frame[kHeaderCheckAt] = crc8(frame, kHeaderLen);
    // The length comes from our own encoder; the bound only keeps a damaged buffer from being overrun.
    putBe16(frame + kCrcAt, crc16Usb(frame, std::min(frameLength(frame), kFrameBufferSize)));
}

int decodeV2(uint8_t* buf, size_t len, DevMsg* out) {
    if (!buf || !out) return kFrameNoBuffer;
    if (len < kHeaderLen) return kFrameHeaderTooShort;
    if (buf[0] != frame::kStartByte) return kFrameBadStart;
    const size_t frameLen = frameLength(buf);
    if (frameLen > len || frameLen > kMaxDecodedFrame) return kFrameTruncated;
    // A length inside the header cannot be a frame; taking it would make the payload length negative.
    if (frameLen < kHeaderLen) return kFrameHeaderTooShort;
    if (headerCheckVersion(buf) == kHeaderCheckCrc8 && headerCrc8(buf) != buf[kHeaderCheckAt])
        return kFrameCrc8Mismatch;
    if (frame::crc16WithFieldZeroed(buf, frameLen, kCrcAt) != getBe16(buf + kCrcAt))
        return kFrameCrc16Mismatch;

    const uint16_t cmdWord = getBe16(buf + kCmdWordAt);
    out->cmdId = cmdWord & 0xFFF;
    out->cmdSet = static_cast<uint8_t>(cmdWord >> 12);
    out->len = static_cast<uint16_t>(frameLen);
    out->frameType = frameTypeOf(buf[kFlagsAt]);
    out->seq = getBe16(buf + kSeqAt);
    out->receiver = buf[kNodesAt] & 0xF;
    out->receiverIdx = 0;
    out->sender = buf[kNodesAt] >> 4;
    out->senderIdx = 0;
    out->protoVer = 0;
    // V2 has no error bit; counted modulo 128 (as V3 does) a long answer never reads as a failed one.
    out->payload[0] = static_cast<uint8_t>((frameLen - kReceivedPayload) % 128);
    if (frameLen > kReceivedPayload)
        std::memcpy(out->payload + 1, buf + kReceivedPayload, frameLen - kReceivedPayload);
    return kFrameOk;
}

} // namespace korvel
