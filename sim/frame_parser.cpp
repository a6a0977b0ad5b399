/*
 * Parses a frame from the host in whichever layout, V3 or V2, the caller names. It checks the
 * start byte, the lengths and the CRCs before filling a HostFrame. Each rejection carries a short
 * reason instead of a frame. frameLength reports how many of the given bytes the accepted frame
 * occupied.
 */
#include "sim/frame_parser.h"

#include "korvel/base/bytes.h"
#include "korvel/base/crc.h"

#include <algorithm>

namespace camsim {
namespace {

using korvel::getBe16;
using korvel::getLe16;

ParseResult reject(std::string why) {
    return ParseResult{std::nullopt, std::move(why)};
}

// Both layouts store a CRC-16 inside the range it covers. It is therefore recomputed over a copy
// with that field zeroed, which is how a sender computes it.
uint16_t crc16WithFieldZeroed(const uint8_t* data, size_t len, size_t fieldOffset) {
    std::vector<uint8_t> copy(data, data + len);
    copy[fieldOffset] = 0;
    copy[fieldOffset + 1] = 0;
    return korvel::crc16Usb(copy.data(), copy.size());
}

ParseResult parseV3(const uint8_t* data, size_t len) {
    if (len < 12) return reject("short frame");
    if (data[0] != 0xAA) return reject("bad start byte");
    const size_t hdrLen = getLe16(data + 4);
    if (hdrLen < 12) return reject("header too short");
    if (hdrLen > len) return reject("header longer than the data");
    if (crc16WithFieldZeroed(data, hdrLen, 6) != getLe16(data + 6)) return reject("header crc");
    HostFrame f;
    f.v3 = true;
    f.frameType = (data[1] >> 2) & 7;
    if (f.frameType > 2) return reject("unknown frame type");
    f.seq = getLe16(data + 2);
    f.senderByte = data[8];
    f.receiverByte = data[9];
    f.wireSender = data[8] & 0x3F;
    f.wireReceiver = data[9] & 0x3F;
    const uint16_t cmdWord = getLe16(data + 10);
    f.wireSet = cmdWord & 0x3F;
    f.wireId = cmdWord >> 6;
    // Each extension item is a type byte, a length byte, then that many bytes. The first test
    // keeps the length byte readable before it is used. Only the first type-2 item is taken. A
    // type-2 item whose length is not 6 sets tokenItemMalformed, and the later items are still
    // walked.
    for (size_t pos = 12; pos < hdrLen;) {
        if (pos + 2 > hdrLen || pos + 2 + data[pos + 1] > hdrLen)
            return reject("extension overruns the header");
        const uint8_t type = data[pos];
        const uint8_t n = data[pos + 1];
        if (type == 0x02 && !f.token) {
            if (n == 6) {
                FrameToken token;
                std::copy(data + pos + 2, data + pos + 8, token.begin());
                f.token = token;
            } else {
                f.tokenItemMalformed = true;
            }
        }
        pos += 2 + n;
    }
    f.frameLength = hdrLen;
    // Either bit 5 or bit 6 marks a payload block: a 2-byte length, a 2-byte CRC, then the
    // payload.
    if (data[1] & 0x60) {
        if (len < hdrLen + 4) return reject("payload block cut off");
        const size_t payloadLen = getLe16(data + hdrLen);
        if (len < hdrLen + 4 + payloadLen) return reject("payload cut off");
        if (crc16WithFieldZeroed(data + hdrLen, payloadLen + 4, 2) != getLe16(data + hdrLen + 2))
            return reject("payload crc");
        f.payload.assign(data + hdrLen + 4, data + hdrLen + 4 + payloadLen);
        f.frameLength = hdrLen + 4 + payloadLen;
    }
    return ParseResult{std::move(f), {}};
}

ParseResult parseV2(const uint8_t* data, size_t len) {
    if (len < 12) return reject("short frame");
    if (data[0] != 0xAA) return reject("bad start byte");
    const int version = data[1] >> 4;
    // The length is the low 12 bits of bytes 1-2 and the version is the top four bits: 0x2010
    // means version 2, length 16.
    const size_t length = getBe16(data + 1) & 0xFFF;
    if (length < 12) return reject("length below the header");
    if (length > len) return reject("length beyond the data");
    if (version == 2) {
        // The CRC-8 is made before the CRC-16 exists: bytes 6-8 count as zero. (Checking it over the received
        // CRC-16 would make the two checks depend on each other, and no sender could satisfy both.)
        std::vector<uint8_t> header(data, data + 12);
        header[6] = header[7] = header[8] = 0;
        if (korvel::crc8(header.data(), 12) != data[8]) return reject("header crc8");
    } else if (version != 0) {
        return reject("unknown header-check version");
    }
    if (crc16WithFieldZeroed(data, length, 6) != getBe16(data + 6)) return reject("crc16");
    HostFrame f;
    f.v3 = false;
    const uint8_t flags = data[3];
    // Bit 0 takes precedence over bit 1, so flags 0x03 read as a response.
    f.frameType = (flags & 0x01) ? 2 : (flags & 0x02) ? 0 : 1;
    f.seq = getBe16(data + 4);
    f.wireReceiver = data[9] & 0x0F;
    f.wireSender = data[9] >> 4;
    // V2 carries no sub-index, so the raw sender and receiver bytes are just the node numbers.
    f.receiverByte = static_cast<uint8_t>(f.wireReceiver);
    f.senderByte = static_cast<uint8_t>(f.wireSender);
    const uint16_t cmdWord = getBe16(data + 10);
    f.wireSet = cmdWord >> 12;
    f.wireId = cmdWord & 0xFFF;
    // The payload starts at byte 12 and so includes the status byte.
    f.payload.assign(data + 12, data + length);
    f.frameLength = length;
    return ParseResult{std::move(f), {}};
}

} // namespace

ParseResult parseHostFrame(const uint8_t* data, size_t len, bool v3) {
    // There is no detection of the layout: the caller's v3 flag alone chooses the parser.
    if (!data) return reject("no data");
    return v3 ? parseV3(data, len) : parseV2(data, len);
}

} // namespace camsim
