/*
 * Converts between UTF-8 text and the PTP string layout (a count byte of UTF-16 code units
 * including a terminating zero, then the units little-endian) and builds and parses the ObjectInfo
 * dataset around three such strings. Writing goes UTF-8 to wide text through korvel, then to
 * UTF-16 with surrogate pairs; reading rebuilds code points from the pairs and converts back.
 * decodeObjectInfo skips the same fixed fields encodeObjectInfo writes as zeros and does not read
 * the trailing keywords string.
 */
#include "sim/ptp_dataset.h"

#include "korvel/base/wide_text.h"

namespace camsim {

namespace {

// Code points from 0x10000 up become a surrogate pair: for U+1F600, cp - 0x10000 = 0xF600, so the
// high unit is 0xD800 + 0x3D = 0xD83D and the low unit 0xDC00 + 0x200 = 0xDE00.
std::u16string toUtf16(const std::string& utf8) {
    std::u16string out;
    for (const wchar_t c : korvel::utf8ToWide(utf8)) {
        const auto cp = static_cast<uint32_t>(c);
        if (cp >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

} // namespace

// The count byte includes the terminator, so "AB" is written as 03 41 00 42 00 00 00; an empty
// string is a lone zero count with no terminator, and cutting to 254 units keeps the count within
// a byte.
void putPtpString(korvel::ByteWriter& w, const std::string& utf8) {
    std::u16string units = toUtf16(utf8);
    if (units.empty()) {
        w.u8(0);
        return;
    }
    if (units.size() > 254) units.resize(254);
    w.u8(static_cast<uint8_t>(units.size() + 1));
    for (const char16_t u : units)
        w.le16(u);
    w.le16(0);
}

// The last of the count units must be zero and no earlier one may be; a count of zero reads as the
// empty string.
std::optional<std::string> readPtpString(korvel::ByteReader& r) {
    const uint8_t count = r.u8();
    if (!r.ok()) return std::nullopt;
    if (count == 0) return std::string();
    std::wstring wide;
    for (int i = 0; i < count; ++i) {
        const uint16_t u = r.le16();
        if (!r.ok()) return std::nullopt;
        if (i == count - 1) {
            if (u != 0) return std::nullopt;
            break;
        }
        if (u == 0) return std::nullopt;
        if (u >= 0xD800 && u < 0xDC00) {
            const uint16_t low = r.le16();
            ++i;
            // A high surrogate consumes the next unit, which must be a low surrogate and may not
            // sit in the terminator's slot.
            if (!r.ok() || i >= count - 1 || low < 0xDC00 || low >= 0xE000) return std::nullopt;
            wide.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00)));
        } else if (u >= 0xDC00 && u < 0xE000) {
            return std::nullopt;
        } else {
            wide.push_back(static_cast<wchar_t>(u));
        }
    }
    return korvel::wideToUtf8(wide);
}

std::vector<uint8_t> encodeObjectInfo(const SimObjectInfo& info) {
    korvel::ByteWriter w(128);
    w.le32(info.storageId).le16(info.format).le16(0).le32(info.compressedSize);
    w.le16(0).le32(0).le32(0).le32(0); // no thumbnail
    w.le32(0).le32(0).le32(0);         // image width, height, depth
    w.le32(info.parent).le16(info.associationType).le32(0).le32(0);
    putPtpString(w, info.fileName);
    putPtpString(w, info.captureDate);
    putPtpString(w, info.modificationDate);
    putPtpString(w, ""); // keywords
    return w.take();
}

std::optional<SimObjectInfo> decodeObjectInfo(const std::vector<uint8_t>& data) {
    korvel::ByteReader r(data);
    SimObjectInfo info;
    info.storageId = r.le32();
    info.format = r.le16();
    r.skip(2);
    info.compressedSize = r.le32();
    // Skips the thumbnail format and its three 32-bit fields, then the image width, height and
    // depth, exactly as encodeObjectInfo lays them out.
    r.skip(2 + 4 * 3 + 4 * 3);
    info.parent = r.le32();
    info.associationType = r.le16();
    r.skip(8);
    auto name = readPtpString(r);
    auto created = readPtpString(r);
    auto modified = readPtpString(r);
    // A record cut short in any fixed field or string is refused here, before any text is copied
    // into the result.
    if (!r.ok() || !name || !created || !modified) return std::nullopt;
    info.fileName = *name;
    info.captureDate = *created;
    info.modificationDate = *modified;
    return info;
}

} // namespace camsim
