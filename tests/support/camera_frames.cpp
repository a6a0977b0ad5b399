/*
 * A hand-written codec for the camera side of the two frame layouts. parseHostFrame picks the V3
 * or V2 reader. Each reader checks the 0xAA start byte and the length field against the bytes
 * given, then copies the header fields, the payload and the exact frame bytes into a HostFrame, so
 * trailing padding is dropped. buildV3 and buildV2 go the other way, turning a Reply into frame
 * bytes with each checksum computed over the finished bytes. V3 keeps 16-bit fields little-endian
 * and V2 big-endian.
 */
#include "support/camera_frames.h"

#include "korvel/base/crc.h"

namespace korvel::test {
namespace {

uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint16_t be16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
void putLe(Bytes& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void putBe(Bytes& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}

// The header length at bytes 4–5 must be at least 12 and no more than the bytes given. A 20-byte
// header whose bytes 12–13 are 2 and 6 carries the six-byte host token. Flag 0x20 in byte 1 means
// a block follows: a little-endian payload size, two more bytes, then the payload. For example, a
// 5-byte payload after a 12-byte header gives a 21-byte frame.
std::optional<HostFrame> parseV3(const uint8_t* d, size_t len) {
    if (len < 12 || d[0] != 0xAA) return std::nullopt;
    HostFrame f;
    f.v3 = true;
    f.frameType = (d[1] >> 2) & 7;
    f.seq = le16(d + 2);
    const size_t hdrLen = le16(d + 4);
    if (hdrLen < 12 || hdrLen > len) return std::nullopt;
    f.senderWire = d[8] & 0x3F;
    f.receiverWire = d[9] & 0x3F;
    f.cmdSetWire = le16(d + 10) & 0x3F;
    // Bytes 10–11 hold the command set in the low 6 bits and the command id above them, so 0x0142
    // gives set 2 and id 5.
    f.cmdIdWire = le16(d + 10) >> 6;
    if (hdrLen == 20 && d[12] == 2 && d[13] == 6) {
        std::array<uint8_t, 6> token;
        std::copy(d + 14, d + 20, token.begin());
        f.hostToken = token;
    }
    size_t total = hdrLen;
    if (d[1] & 0x20) {
        if (hdrLen + 4 > len) return std::nullopt;
        const size_t p = le16(d + hdrLen);
        if (hdrLen + 4 + p > len) return std::nullopt;
        f.payload.assign(d + hdrLen + 4, d + hdrLen + 4 + p);
        total = hdrLen + 4 + p;
    }
    f.raw.assign(d, d + total);
    return f;
}

std::optional<HostFrame> parseV2(const uint8_t* d, size_t len) {
    if (len < 12 || d[0] != 0xAA) return std::nullopt;
    // The 12-bit length spans the low nibble of byte 1 and all of byte 2, so 0x01 0x0D gives 269
    // bytes. The payload runs from byte 12 to that length.
    const size_t frameLen = static_cast<size_t>((d[1] & 0x0F) << 8 | d[2]);
    if (frameLen < 12 || frameLen > len) return std::nullopt;
    HostFrame f;
    f.v3 = false;
    const uint8_t flags = d[3];
    // Bit 0 means a response (type 2), otherwise bit 1 means a request (type 0), otherwise the
    // frame is unsolicited (type 1), matching what buildV2 writes.
    f.frameType = (flags & 1) ? 2 : (flags & 2) ? 0 : 1;
    f.seq = be16(d + 4);
    f.receiverWire = d[9] & 0x0F;
    f.senderWire = d[9] >> 4;
    f.cmdSetWire = be16(d + 10) >> 12;
    f.cmdIdWire = be16(d + 10) & 0xFFF;
    f.payload.assign(d + 12, d + frameLen);
    f.raw.assign(d, d + frameLen);
    return f;
}

} // namespace

std::optional<HostFrame> parseHostFrame(const uint8_t* data, size_t len, bool v3) {
    return v3 ? parseV3(data, len) : parseV2(data, len);
}

Bytes buildV3(const Reply& r) {
    // A camera token lengthens the header to 20 bytes. The header checksum at bytes 6–7 is written
    // only after the token, over the whole header while bytes 6–7 are still zero. The block
    // checksum covers the size field and payload and is written after both are in place.
    const size_t hdrLen = r.cameraToken ? 20 : 12;
    const bool block = !r.payload.empty();
    Bytes f(hdrLen + (block ? 4 + r.payload.size() : 0), 0);
    f[0] = 0xAA;
    // Bit 0 is always set, the frame type sits in bits 2–4 where parseV3 reads it, 0x20 marks the
    // block and 0x80 carries the error bit.
    f[1] = static_cast<uint8_t>(0x01 | (r.frameType << 2) | (block ? 0x20 : 0) | (r.errorBit ? 0x80 : 0));
    putLe(f, 2, r.seq);
    putLe(f, 4, static_cast<uint16_t>(hdrLen));
    f[8] = kWireCameraV3;
    f[9] = r.receiverWire;
    putLe(f, 10, static_cast<uint16_t>((r.cmdSetWire & 0x3F) | (r.cmdIdWire << 6)));
    if (r.cameraToken) {
        f[12] = 3;
        f[13] = 6;
        std::copy(r.cameraToken->begin(), r.cameraToken->end(), f.begin() + 14);
    }
    putLe(f, 6, crc16Usb(f.data(), hdrLen));
    if (block) {
        putLe(f, hdrLen, static_cast<uint16_t>(r.payload.size()));
        std::copy(r.payload.begin(), r.payload.end(), f.begin() + static_cast<long>(hdrLen + 4));
        putLe(f, hdrLen + 2, crc16Usb(f.data() + hdrLen, 4 + r.payload.size()));
    }
    return f;
}

Bytes buildV2(const Reply& r) {
    // The frame is 13 bytes of header and placeholder plus the payload. Flag 0x10 is always set.
    // The checksum at bytes 6–7 is computed last, over the whole frame while those two bytes are
    // still zero.
    const size_t len = 13 + r.payload.size();
    Bytes f(len, 0);
    f[0] = 0xAA;
    putBe(f, 1, static_cast<uint16_t>(len & 0xFFF));
    f[3] = static_cast<uint8_t>((r.frameType == 2 ? 0x01 : r.frameType == 0 ? 0x02 : 0x00) | 0x10);
    putBe(f, 4, r.seq);
    f[9] = static_cast<uint8_t>((r.receiverWire & 0x0F) | (kWireCameraV2 << 4));
    putBe(f, 10, static_cast<uint16_t>((r.cmdSetWire << 12) | (r.cmdIdWire & 0xFFF)));
    std::copy(r.payload.begin(), r.payload.end(), f.begin() + 13);
    putBe(f, 6, crc16Usb(f.data(), len));
    return f;
}

} // namespace korvel::test
