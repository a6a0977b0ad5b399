/*
 * Builds the fixed-layout little-endian payloads the camera answers with, each from one configured
 * value or structure. Blocks with gaps start as zero-filled vectors and get their fields written
 * at fixed offsets. Packed payloads are written field by field with a ByteWriter. Text fields go
 * through putText, which relies on the block being zero-filled beforehand.
 */
#include "sim/answer_layouts.h"

#include <algorithm>

#include "korvel/base/bytes.h"

namespace camsim {
namespace {

constexpr size_t kDeviceNameBlock = 40;
// Cutting the name to 31 characters leaves room for its terminating zero in the 32-byte field at
// offset 8, which ends exactly at byte 40, the block's size.
constexpr size_t kDeviceNameMax = 31;
constexpr size_t kApBlock = 92;

// Writes the text zero-terminated into a field of `width` bytes; the last byte always stays zero.
void putText(std::vector<uint8_t>& out, size_t offset, size_t width, const std::string& text) {
    // Copying at most width - 1 bytes leaves the field's last byte as the zero the caller's
    // pre-filled block already holds; callers size the block so offset + width fits.
    const size_t n = std::min(text.size(), width - 1);
    std::copy_n(text.begin(), n, out.begin() + static_cast<long>(offset));
}

} // namespace

std::vector<uint8_t> u32Payload(uint32_t value) {
    return korvel::ByteWriter(4).le32(value).take();
}

std::vector<uint8_t> imageRangesPayload(const std::array<ImageRange, kImageRangeCount>& ranges) {
    korvel::ByteWriter w(4 + kImageRangeCount * 16);
    // Four zero bytes lead, then 16 bytes per range, matching the 4 + count * 16 size given to the
    // writer.
    w.zeros(4);
    for (const ImageRange& r : ranges) {
        w.le32(static_cast<uint32_t>(r.min)).le32(static_cast<uint32_t>(r.max));
        w.le32(static_cast<uint32_t>(r.def)).le32(static_cast<uint32_t>(r.step));
    }
    return w.take();
}

std::vector<uint8_t> deviceNameBlock(const std::string& name) {
    std::vector<uint8_t> out(kDeviceNameBlock, 0);
    const std::string cut = name.substr(0, kDeviceNameMax);
    // The length byte counts the cut name, so a 40-character name reports 31.
    out[0] = static_cast<uint8_t>(cut.size());
    putText(out, 8, kDeviceNameMax + 1, cut);
    return out;
}

std::vector<uint8_t> apStatusBlock(const ApStatus& ap) {
    std::vector<uint8_t> out(kApBlock, 0);
    // Byte 0 stays zero; the 16-byte ssid field spans bytes 2 to 17, just before the first i32 at
    // 18.
    out[1] = ap.state;
    putText(out, 2, 16, ap.ssid);
    korvel::putLe32(&out[18], static_cast<uint32_t>(ap.word1));
    korvel::putLe32(&out[22], static_cast<uint32_t>(ap.word2));
    korvel::putLe16(&out[26], ap.shortValue);
    putText(out, 28, 32, ap.text2);
    putText(out, 60, 32, ap.text3);
    return out;
}

std::vector<uint8_t> exposureAbsolutePayload(uint8_t mode, int32_t denominator) {
    return korvel::ByteWriter(5).u8(mode).le32(static_cast<uint32_t>(denominator)).take();
}

std::vector<uint8_t> exposureRangePayload(const ExposureRange& range) {
    return korvel::ByteWriter(13)
        .u8(range.step)
        .le32(static_cast<uint32_t>(range.minDenominator))
        .le32(static_cast<uint32_t>(range.maxDenominator))
        .le32(static_cast<uint32_t>(range.defDenominator))
        .take();
}

std::vector<uint8_t> zoomBlock(uint32_t min, uint32_t max, int32_t current) {
    // 20 zero bytes, min at 20, max at 24, 8 zero bytes at 28 to 35, then the current position at
    // 36, for 40 bytes in all.
    return korvel::ByteWriter(40)
        .zeros(20)
        .le32(min)
        .le32(max)
        .zeros(8)
        .le32(static_cast<uint32_t>(current))
        .take();
}

std::vector<uint8_t> systemTimePayload(const SystemTime& time) {
    return korvel::ByteWriter(12)
        .le32(time.seconds)
        .le32(time.microseconds)
        .le32(static_cast<uint32_t>(time.zone))
        .take();
}

} // namespace camsim
