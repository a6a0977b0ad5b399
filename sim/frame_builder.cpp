/*
 * Serialises CameraFrame values into V3 or V2 wire frames. Each builder fills a zeroed vector and
 * writes its checksums last, over bytes whose checksum fields are still zero, matching the way the
 * parser recomputes them.
 */
#include "sim/frame_builder.h"

#include "korvel/base/bytes.h"
#include "korvel/base/crc.h"

namespace camsim {

using korvel::putBe16;
using korvel::putLe16;

std::vector<uint8_t> buildV3(const CameraFrame& frame) {
    // The header is 12 fixed bytes, plus an 8-byte extension (type, length, six token bytes) when
    // a token is present.
    const size_t hdrLen = frame.token ? 20 : 12;
    const bool hasPayload = !frame.payload.empty();
    std::vector<uint8_t> out(hdrLen + (hasPayload ? 4 + frame.payload.size() : 0), 0);
    out[0] = 0xAA;
    out[1] = static_cast<uint8_t>(0x01 | ((frame.frameType & 7) << 2) | (hasPayload ? 0x20 : 0) |
                                  (frame.error ? 0x80 : 0));
    putLe16(&out[2], frame.seq);
    putLe16(&out[4], static_cast<uint16_t>(hdrLen));
    out[8] = frame.senderByte;
    out[9] = frame.receiverByte;
    // The set goes in the low 6 bits and the id in the next 10: set 5 with id 3 gives 0xC5.
    putLe16(&out[10], static_cast<uint16_t>((frame.wireSet & 0x3F) | ((frame.wireId & 0x3FF) << 6)));
    if (frame.token) {
        out[12] = 0x03;
        out[13] = 0x06;
        std::copy(frame.token->begin(), frame.token->end(), out.begin() + 14);
    }
    // Bytes 6-7 are still zero at this point, and the payload block is not yet part of the range.
    putLe16(&out[6], korvel::crc16Usb(out.data(), hdrLen));
    if (hasPayload) {
        putLe16(&out[hdrLen], static_cast<uint16_t>(frame.payload.size()));
        std::copy(frame.payload.begin(), frame.payload.end(), out.begin() + static_cast<long>(hdrLen) + 4);
        // This CRC covers the block's length, its own still-zero CRC field and the payload.
        putLe16(&out[hdrLen + 2], korvel::crc16Usb(&out[hdrLen], frame.payload.size() + 4));
    }
    return out;
}

std::vector<uint8_t> buildV2(const CameraFrame& frame, bool headerCrc8) {
    // The 12 header bytes are followed by a zero status byte at 12 before the payload, so a 3-byte
    // payload gives 16.
    const size_t length = 13 + frame.payload.size();
    std::vector<uint8_t> out(length, 0);
    out[0] = 0xAA;
    putBe16(&out[1], static_cast<uint16_t>((headerCrc8 ? 0x2000 : 0) | (length & 0xFFF)));
    out[3] = frame.frameType == 2 ? 0x01 : frame.frameType == 0 ? 0x02 : 0x00;
    putBe16(&out[4], frame.seq);
    out[9] = static_cast<uint8_t>((frame.receiverByte & 0x0F) | ((frame.senderByte & 0x0F) << 4));
    putBe16(&out[10], static_cast<uint16_t>((frame.wireId & 0xFFF) | ((frame.wireSet & 0x0F) << 12)));
    std::copy(frame.payload.begin(), frame.payload.end(), out.begin() + 13);
    if (headerCrc8) out[8] = korvel::crc8(out.data(), 12);
    putBe16(&out[6], korvel::crc16Usb(out.data(), length));
    return out;
}

} // namespace camsim
