// The V3 frame: little-endian, header CRC plus an optional payload block with its own CRC, header extensions
// that carry the frame token on the network link.
#include <algorithm>
#include <cstring>

#include "korvel/base/bytes.h"
#include "korvel/base/crc.h"
#include "korvel/log/log.h"
#include "korvel/protocol/frame_codec.h"
#include "korvel/protocol/frame_common.h"
#include "korvel/protocol/frame_token.h"
#include "korvel/protocol/wire_tables.h"

namespace korvel {
namespace {

using frame::kHeaderLen;

// Field offsets.
constexpr size_t kFlagsAt = 1;
constexpr size_t kSeqAt = 2;
// The header length counts the 12 fixed bytes plus any extension items. The payload block starts
// at this offset, not at kHeaderLen.
constexpr size_t kHdrLenAt = 4;
constexpr size_t kHeaderCrcAt = 6;
constexpr size_t kSenderByteAt = 8;
constexpr size_t kReceiverByteAt = 9;
constexpr size_t kCmdWordAt = 10;

// Payload block: payloadLen, payloadCrc (at offset 2), then the payload.
constexpr size_t kBlockHeaderLen = 4;
// The block's payload length sits at block offset 0. Its CRC covers the 4 block-header bytes plus
// the payload.
constexpr size_t kBlockCrcAt = 2;

// finishV3 forces bit 0 set and bit 1 clear. Bits 2-4 carry the frame type, and bit 5 marks a
// payload block when encoding.
constexpr uint8_t kFlagAlwaysSet = 0x01;
constexpr uint8_t kFlagAlwaysClear = 0x02;
constexpr uint8_t kFlagPayloadBlock = 0x20;
constexpr uint8_t kFlagsPayloadBlockAny = 0x60; // receivers also take bit 6 as a payload block
// A frame with this bit set decodes with kResultCameraError as its result byte instead of a
// length.
constexpr uint8_t kFlagError = 0x80;

// An extension item is a type byte, a length byte and the 6-byte token, so 8 bytes. The host sends
// type 2 and checks type 3 on receipt.
constexpr uint8_t kExtHostToken = 2;
constexpr uint8_t kExtCameraToken = 3;
constexpr size_t kTokenItemLen = 2 + 6;

// No payloadLen % 128 result (0-127) can equal 254, so this value stays distinguishable.
constexpr uint8_t kResultCameraError = 254;

constexpr bool kV3 = true;

// The low 6 bits hold the node id and the top 2 bits hold the sub-index. Example: node 5 with
// sub-index 1 gives 0x05 | 0x40 = 0x45.
uint8_t nodeByte(int wireNodeId, uint8_t subIndex) {
    return static_cast<uint8_t>((wireNodeId & 0x3F) | ((subIndex & 3) << 6));
}

// The first camera token item decides; items of other types are skipped.
int checkToken(const uint8_t* buf, size_t hdrLen) {
    const FrameToken token = frameToken();
    size_t pos = kHeaderLen;
    // Each pass needs at least a type and a length byte inside the header. An item of another type
    // is skipped by its declared length.
    while (pos + 2 <= hdrLen) {
        const uint8_t type = buf[pos];
        const uint8_t valueLen = buf[pos + 1];
        if (type == kExtCameraToken) {
            // A camera token item of the wrong length, or one running past the header, fails
            // outright rather than being skipped.
            if (valueLen != token.size() || pos + kTokenItemLen > hdrLen) {
                KLOGE("token error = %d", valueLen);
                return kFrameTokenMismatch;
            }
            const uint8_t* v = buf + pos + 2;
            if (!std::equal(token.begin(), token.end(), v)) {
                KLOGE("token error = 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x", v[0], v[1], v[2], v[3], v[4],
                      v[5]);
                return kFrameTokenMismatch;
            }
            return kFrameOk;
        }
        pos += 2 + valueLen;
    }
    // A header that carries no camera token item is accepted.
    return kFrameOk;
}

} // namespace

void encodeV3(DevMsg& msg, uint8_t* frame) {
    const bool hasPayload = msg.len > kHeaderLen;
    frame[0] = frame::kStartByte;
    frame[kFlagsAt] = static_cast<uint8_t>(kFlagAlwaysSet | ((msg.frameType & 7) << 2) |
                                           (hasPayload ? kFlagPayloadBlock : 0));
    putLe16(frame + kSeqAt, msg.seq);

    size_t hdrLen = kHeaderLen;
    switch (msg.linkMode) {
    case kLinkNetwork: {
        msg.sender = kNodeHostNetwork;
        const FrameToken token = frameToken();
        frame[hdrLen] = kExtHostToken;
        frame[hdrLen + 1] = static_cast<uint8_t>(token.size());
        std::copy(token.begin(), token.end(), frame + hdrLen + 2);
        hdrLen += kTokenItemLen;
        break;
    }
    case kLinkUsbVideo:
    case kLinkMtp:
        msg.sender = kNodeHostUsb;
        break;
    case kLinkNetworkIdx1:
        msg.sender = kNodeHostNetwork;
        msg.senderIdx = 1;
        break;
    default:
        break;
    }
    msg.receiverIdx = 0;
    // The length written here is the one finishV3 and decodeV3 use to find the payload block.
    putLe16(frame + kHdrLenAt, static_cast<uint16_t>(hdrLen));

    frame[kSenderByteAt] = nodeByte(wireNode(kV3, msg.sender), msg.senderIdx);
    frame[kReceiverByteAt] = nodeByte(wireNode(kV3, msg.receiver), msg.receiverIdx);
    const int set = wireCmdSet(kV3, msg.cmdSet) & 0x3F;
    const int id = wireCmdId(kV3, msg.cmdSet, msg.cmdId) & 0x3FF;
    // The set fills the low 6 bits and the id the upper 10. Example: set 3 and id 5 give 3 | (5 <<
    // 6) = 323.
    putLe16(frame + kCmdWordAt, static_cast<uint16_t>(set | (id << 6)));

    if (!hasPayload) {
        // With no payload no block is written, and the frame ends at the header.
        msg.len = static_cast<uint16_t>(hdrLen);
        return;
    }
    // The offset counts the block header so that the copied payload still fits the buffer.
    const size_t payloadLen = frame::payloadThatFits(msg.len - kHeaderLen, hdrLen + kBlockHeaderLen);
    putLe16(frame + hdrLen, static_cast<uint16_t>(payloadLen));
    std::memcpy(frame + hdrLen + kBlockHeaderLen, msg.payload, payloadLen);
    msg.len = static_cast<uint16_t>(hdrLen + kBlockHeaderLen + payloadLen);
}

// Must run on a frame from encodeV3. Each CRC field is zeroed before its CRC is computed because
// the field lies inside the bytes it covers.
void finishV3(uint8_t* frame) {
    frame[0] = frame::kStartByte;
    frame[kFlagsAt] = static_cast<uint8_t>((frame[kFlagsAt] & ~kFlagAlwaysClear) | kFlagAlwaysSet);
    // The lengths come from our own encoder; the bounds only keep a damaged buffer from being overrun.
    const size_t hdrLen = std::min<size_t>(getLe16(frame + kHdrLenAt), kFrameBufferSize);
    putLe16(frame + kHeaderCrcAt, 0);
    putLe16(frame + kHeaderCrcAt, crc16Usb(frame, hdrLen));
    // Bit 6 counts as a block here too, matching what receivers accept.
    if (!(frame[kFlagsAt] & kFlagsPayloadBlockAny) || hdrLen + kBlockHeaderLen > kFrameBufferSize) return;
    uint8_t* block = frame + hdrLen;
    const size_t blockLen = std::min<size_t>(getLe16(block) + kBlockHeaderLen, kFrameBufferSize - hdrLen);
    putLe16(block + kBlockCrcAt, 0);
    putLe16(block + kBlockCrcAt, crc16Usb(block, blockLen));
}

// Checks run in order: start byte, header length, header CRC, receiver, then payload block bounds
// and CRC, then the token. Only a frame that passes them all is written to `out`. The buffer is
// changed in place when extensions are stripped.
int decodeV3(uint8_t* buf, size_t len, DevMsg* out) {
    if (!buf || !out) return kFrameNoBuffer;
    if (len < 1 || buf[0] != frame::kStartByte) return kFrameBadStart;
    if (len < kHdrLenAt + 2) return kFrameHeaderTooShort; // not even the hdrLen field
    size_t hdrLen = getLe16(buf + kHdrLenAt);
    // A header length past the received bytes means the rest of the frame has not arrived.
    if (hdrLen > len) return kFrameTruncated;
    if (hdrLen < kHeaderLen) return kFrameHeaderTooShort;

    const uint16_t headerCrc = frame::crc16WithFieldZeroed(buf, hdrLen, kHeaderCrcAt);
    if (headerCrc != getLe16(buf + kHeaderCrcAt)) {
        KLOGE("crc16 error in header, crc16 received = 0x%04x, calculated =0x%04x",
              getLe16(buf + kHeaderCrcAt), headerCrc);
        return kFrameCrc16Mismatch;
    }

    const uint8_t receiverByte = buf[kReceiverByteAt];
    const int receiverNode = receiverByte & 0x3F;
    // A frame is taken when it goes to either host node, or to any node whose sub-index is 1.
    const int networkHost = wireNode(kV3, kNodeHostNetwork);
    if (receiverNode != wireNode(kV3, kNodeHostUsb) && receiverNode != networkHost &&
        (receiverByte >> 6) != 1)
        return kFrameNotForHost;

    const uint8_t flags = buf[kFlagsAt];
    const bool hasPayload = flags & kFlagsPayloadBlockAny;
    size_t payloadLen = 0;
    if (hasPayload) {
        if (len < hdrLen + kBlockHeaderLen) {
            KLOGE("Data len error, len = %d, header = %d", static_cast<int>(len), static_cast<int>(hdrLen));
            return kFrameTruncated;
        }
        payloadLen = getLe16(buf + hdrLen);
        const size_t total = hdrLen + kBlockHeaderLen + payloadLen;
        if (len < total) {
            // On the network host a short frame is reported without a log line.
            if (receiverNode != networkHost)
                KLOGE("Data len error, len = %d, total = %d", static_cast<int>(len), static_cast<int>(total));
            return kFrameTruncated;
        }
        // The record holds the result byte and then the payload.
        if (payloadLen > kMaxPayload - 1) {
            KLOGE("payload too long for a message, len = %d", static_cast<int>(payloadLen));
            return kFrameTruncated;
        }
        uint8_t* block = buf + hdrLen;
        const uint16_t payloadCrc =
            frame::crc16WithFieldZeroed(block, payloadLen + kBlockHeaderLen, kBlockCrcAt);
        if (payloadCrc != getLe16(block + kBlockCrcAt)) {
            KLOGE("crc16 error in payload, crc16 received = 0x%04x, calculated = 0x%04x",
                  getLe16(block + kBlockCrcAt), payloadCrc);
            return kFrameCrc16Mismatch;
        }
    }

    // out->linkMode is read here, so the caller must set it before decoding.
    if (hdrLen > kHeaderLen && out->linkMode == kLinkNetwork) {
        const int token = checkToken(buf, hdrLen);
        if (token != kFrameOk) return token;
    }

    if (hdrLen > kHeaderLen) {
        // Moving the block to offset 12 drops the extension items. The frame is then left as a
        // plain 12-byte-header frame, and its hdrLen field is rewritten to match.
        if (hasPayload) std::memmove(buf + kHeaderLen, buf + hdrLen, payloadLen + kBlockHeaderLen);
        hdrLen = kHeaderLen;
        putLe16(buf + kHdrLenAt, static_cast<uint16_t>(hdrLen));
    }

    const uint16_t cmdWord = getLe16(buf + kCmdWordAt);
    out->cmdId = static_cast<uint16_t>(cmdWord >> 6);
    out->cmdSet = static_cast<uint8_t>(cmdWord & 0x3F);
    // Example: a 5-byte payload gives 12 + 1 + 5 = 18.
    out->len = static_cast<uint16_t>(kHeaderLen + 1 + payloadLen); // counts the result byte as payload
    out->frameType = (flags >> 2) & 7;
    out->seq = getLe16(buf + kSeqAt);
    out->receiver = static_cast<uint8_t>(receiverNode);
    out->receiverIdx = static_cast<uint8_t>(receiverByte >> 6);
    out->sender = buf[kSenderByteAt] & 0x3F;
    out->senderIdx = static_cast<uint8_t>(buf[kSenderByteAt] >> 6);
    out->protoVer = kProtoV3;
    // Example: a payloadLen of 130 gives a result byte of 2. With the error flag set it is 254
    // whatever the length.
    out->payload[0] = (flags & kFlagError) ? kResultCameraError : static_cast<uint8_t>(payloadLen % 128);
    // hdrLen is 12 at this point, so the copy reads from the moved block.
    if (payloadLen > 0) std::memcpy(out->payload + 1, buf + hdrLen + kBlockHeaderLen, payloadLen);
    return kFrameOk;
}

} // namespace korvel
