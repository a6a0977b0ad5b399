/*
 * Builds host request frames byte by byte for both protocol versions and takes the camera's
 * replies apart, without using the simulator's own codec. The builders fill every header field
 * from the builder structs and write the checksums last; the readers reverse those layouts and
 * fold every length and checksum test into crcOk. The ask helpers pass one request through
 * Camera::handleHostFrame and check its single reply, while the tell helpers send a one-way frame
 * and require that nothing comes back.
 */
#include "host_frames.h"

#include "korvel/base/bytes.h"
#include "korvel/base/crc.h"
#include "sim/camera.h"

#include <gtest/gtest.h>

namespace camsim::test {

using korvel::crc16Usb;

std::vector<uint8_t> hostV3(const HostV3& f) {
    const size_t hdrLen = f.token_ ? 20 : 12;
    std::vector<uint8_t> out(hdrLen, 0);
    out[0] = 0xAA;
    // Byte 1 holds a fixed low bit, the frame type from bit 2 up, and 0x20 when a payload follows:
    // type 1 with a payload gives 0x01 | 0x04 | 0x20 = 0x25.
    out[1] = static_cast<uint8_t>(0x01 | (f.frameType_ << 2) | (f.payload_.empty() ? 0 : 0x20));
    korvel::putLe16(&out[2], f.seq_);
    korvel::putLe16(&out[4], static_cast<uint16_t>(hdrLen));
    out[8] = f.sender_;
    out[9] = f.receiver_;
    // The set sits in the low six bits and the id above them: set 1, id 32 gives 1 | 2048 =
    // 0x0801, stored as 01 08.
    korvel::putLe16(&out[10], static_cast<uint16_t>(f.set_ | (f.id_ << 6)));
    if (f.token_) {
        out[12] = 2;
        out[13] = 6;
        std::copy(f.token_->begin(), f.token_->end(), out.begin() + 14);
    }
    // The header CRC covers its own field while that field is still zero; readV3 zeroes the field
    // again before checking.
    korvel::putLe16(&out[6], crc16Usb(out.data(), hdrLen));
    if (!f.payload_.empty()) {
        // The payload block begins with a four-byte prefix, size then CRC. Both are zero-filled by
        // resize, so the CRC covers the size, a zero CRC field and the payload.
        out.resize(hdrLen + 4);
        korvel::putLe16(&out[hdrLen], static_cast<uint16_t>(f.payload_.size()));
        out.insert(out.end(), f.payload_.begin(), f.payload_.end());
        korvel::putLe16(&out[hdrLen + 2], crc16Usb(&out[hdrLen], f.payload_.size() + 4));
    }
    return out;
}

std::vector<uint8_t> hostV2(const HostV2& f) {
    const size_t len = 12 + f.payload_.size();
    std::vector<uint8_t> out(len, 0);
    out[0] = 0xAA;
    korvel::putBe16(&out[1], static_cast<uint16_t>((f.headerCrc8_ ? 0x2000 : 0) | len));
    // Control byte: 0x02 for type 0, 0x01 for type 2, and nothing extra for any other type; readV2
    // maps these back.
    out[3] = static_cast<uint8_t>(0x10 | (f.frameType_ == 0 ? 0x02 : f.frameType_ == 2 ? 0x01 : 0));
    korvel::putBe16(&out[4], f.seq_);
    out[9] = static_cast<uint8_t>((f.receiver_ & 0xF) | (f.sender_ << 4));
    korvel::putBe16(&out[10], static_cast<uint16_t>((f.set_ << 12) | f.id_));
    std::copy(f.payload_.begin(), f.payload_.end(), out.begin() + 12);
    // The CRC-8 is written first, over 12 bytes with bytes 6 to 8 still zero, because the CRC-16
    // after it covers byte 8.
    if (f.headerCrc8_) out[8] = korvel::crc8(out.data(), 12);
    korvel::putBe16(&out[6], crc16Usb(out.data(), len));
    return out;
}

Reply readV3(const std::vector<uint8_t>& in) {
    Reply r;
    if (in.size() < 12 || in[0] != 0xAA) return r;
    std::vector<uint8_t> f = in;
    const size_t hdrLen = korvel::getLe16(&f[4]);
    const uint16_t headerCrc = korvel::getLe16(&f[6]);
    f[6] = f[7] = 0;
    bool ok = hdrLen <= f.size() && crc16Usb(f.data(), hdrLen) == headerCrc;
    r.frameType = (f[1] >> 2) & 7;
    r.error = f[1] & 0x80;
    r.seq = korvel::getLe16(&f[2]);
    r.sender = f[8] & 0x3F;
    r.receiver = f[9] & 0x3F;
    r.set = korvel::getLe16(&f[10]) & 0x3F;
    r.id = korvel::getLe16(&f[10]) >> 6;
    if (hdrLen == 20 && f[12] == 3 && f[13] == 6) {
        Token t;
        std::copy(f.begin() + 14, f.begin() + 20, t.begin());
        r.token = t;
    }
    if (ok && (f[1] & 0x60)) {
        const size_t n = korvel::getLe16(&f[hdrLen]);
        const uint16_t payloadCrc = korvel::getLe16(&f[hdrLen + 2]);
        f[hdrLen + 2] = f[hdrLen + 3] = 0;
        ok = f.size() == hdrLen + 4 + n && crc16Usb(&f[hdrLen], n + 4) == payloadCrc;
        if (ok) r.payload.assign(f.begin() + static_cast<long>(hdrLen) + 4, f.end());
    } else {
        ok = ok && f.size() == hdrLen;
    }
    r.crcOk = ok;
    return r;
}

Reply readV2(const std::vector<uint8_t>& in) {
    Reply r;
    if (in.size() < 13 || in[0] != 0xAA) return r;
    std::vector<uint8_t> f = in;
    const size_t len = korvel::getBe16(&f[1]) & 0xFFF;
    const uint16_t crc = korvel::getBe16(&f[6]);
    f[6] = f[7] = 0;
    bool ok = len == f.size() && crc16Usb(f.data(), len) == crc;
    // A high nibble of 2 in byte 1 is the writer's 0x2000 flag. The CRC-8 is then checked with
    // bytes 6 to 8 zeroed, as they were when it was written.
    if ((f[1] >> 4) == 2) {
        const uint8_t check = f[8];
        f[8] = 0;
        ok = ok && korvel::crc8(f.data(), 12) == check;
    }
    r.crcOk = ok;
    r.frameType = (f[3] & 1) ? 2 : (f[3] & 2) ? 0 : 1;
    r.seq = korvel::getBe16(&f[4]);
    r.receiver = f[9] & 0xF;
    r.sender = f[9] >> 4;
    r.set = korvel::getBe16(&f[10]) >> 12;
    r.id = korvel::getBe16(&f[10]) & 0xFFF;
    r.payload.assign(f.begin() + 13, f.end());
    return r;
}

namespace {
std::optional<Reply> onlyReply(Camera& cam, const std::vector<uint8_t>& frame, bool v3, uint16_t seq) {
    const auto replies = cam.handleHostFrame(frame.data(), frame.size());
    if (replies.empty()) return std::nullopt;
    EXPECT_EQ(replies.size(), 1u);
    Reply r = v3 ? readV3(replies[0]) : readV2(replies[0]);
    // These checks are non-fatal, so a reply with a bad checksum or sequence is still returned
    // after the failure is recorded.
    EXPECT_TRUE(r.crcOk);
    EXPECT_EQ(r.seq, seq);
    return r;
}
} // namespace

std::optional<Reply> askV3(Camera& cam, const HostV3& request) {
    return onlyReply(cam, hostV3(request), true, request.seq_);
}

std::optional<Reply> askV2(Camera& cam, const HostV2& request) {
    return onlyReply(cam, hostV2(request), false, request.seq_);
}

void tellV3(Camera& cam, HostV3 frame) {
    // frameType(1) changes only the by-value copy, forcing a one-way frame and leaving the
    // caller's builder as it was.
    const auto bytes = hostV3(frame.frameType(1));
    EXPECT_TRUE(cam.handleHostFrame(bytes.data(), bytes.size()).empty());
}

void tellV2(Camera& cam, HostV2 frame) {
    const auto bytes = hostV2(frame.frameType(1));
    EXPECT_TRUE(cam.handleHostFrame(bytes.data(), bytes.size()).empty());
}

} // namespace camsim::test
