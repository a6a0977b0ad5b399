/*
 * Converts between host strings and structures and the little-endian byte layouts of PTP datasets,
 * building with ByteWriter and parsing with ByteReader. Strings pass through wide text and UTF-16,
 * so characters beyond the basic plane become surrogate pairs. The readers return nullopt on
 * truncated or malformed input rather than partial values. encodeObjectInfo and decodeObjectInfo
 * share one fixed field layout: the unused thumbnail and image fields are written as zeros and
 * skipped on read.
 */
#include "korvel/mtp/ptp_dataset.h"

#include "korvel/base/wide_text.h"

namespace korvel::mtp {

void writePtpString(ByteWriter& w, const std::string& utf8) {
    std::u16string units;
    for (const wchar_t c : utf8ToWide(utf8)) {
        const auto cp = static_cast<uint32_t>(c);
        if (cp >= 0x10000) {
            // Splits a code point above 0xFFFF into a surrogate pair. For U+1F600, cp - 0x10000 is
            // 0xF600, which gives 0xD800+0x3D = 0xD83D and 0xDC00+0x200 = 0xDE00.
            units.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(cp));
        }
    }
    // 255 units at most, the terminating zero included.
    if (units.size() > 254) units.resize(254);
    // An empty string is a lone zero count byte with no terminator. Otherwise the count includes
    // the terminator, so "ab" is written as 3, then 'a', 'b', 0.
    if (units.empty()) {
        w.u8(0);
        return;
    }
    w.u8(static_cast<uint8_t>(units.size() + 1));
    for (const char16_t u : units)
        w.le16(u);
    w.le16(0);
}

std::optional<std::string> readPtpString(ByteReader& r) {
    const unsigned count = r.u8();
    if (!r.ok()) return std::nullopt;
    if (count == 0) return std::string();
    std::vector<uint16_t> units(count);
    for (uint16_t& u : units)
        u = r.le16();
    // The last unit must be the terminating zero. A zero anywhere earlier is rejected in the loop.
    if (!r.ok() || units.back() != 0) return std::nullopt;
    std::wstring wide;
    for (size_t i = 0; i + 1 < units.size(); ++i) {
        const uint16_t u = units[i];
        if (u == 0) return std::nullopt;
        if (u >= 0xD800 && u < 0xDC00) {
            // A high surrogate needs a low one next. When it sits just before the terminator, the
            // next unit is 0 and the string is rejected.
            const uint16_t low = units[i + 1];
            if (low < 0xDC00 || low >= 0xE000) return std::nullopt;
            wide.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00)));
            ++i;
        } else if (u >= 0xDC00 && u < 0xE000) {
            return std::nullopt;
        } else {
            wide.push_back(static_cast<wchar_t>(u));
        }
    }
    return wideToUtf8(wide);
}

std::optional<std::vector<uint32_t>> readU32Array(const std::vector<uint8_t>& data) {
    ByteReader r(data);
    const uint32_t count = r.le32();
    // The count is checked against the bytes left before allocating, so a bogus count can't force
    // a huge vector. With 8 bytes left, a count of 3 fails.
    if (!r.ok() || count > r.remaining() / 4) return std::nullopt;
    std::vector<uint32_t> out(count);
    for (uint32_t& v : out)
        v = r.le32();
    return out;
}

std::vector<uint8_t> encodeObjectInfo(const ObjectInfo& info) {
    ByteWriter w(96);
    w.le32(info.storageId).le16(info.format).le16(0).le32(info.compressedSize);
    w.le16(0).le32(0).le32(0).le32(0); // thumbnail format, size, width, height
    w.le32(0).le32(0).le32(0);         // image width, height, bit depth
    w.le32(info.parent).le16(info.associationType).le32(0).le32(0);
    writePtpString(w, info.fileName);
    writePtpString(w, info.captureDate);
    writePtpString(w, info.modificationDate);
    writePtpString(w, ""); // keywords
    return w.take();
}

std::optional<ObjectInfo> decodeObjectInfo(const std::vector<uint8_t>& data) {
    ByteReader r(data);
    ObjectInfo info;
    info.storageId = r.le32();
    info.format = r.le16();
    r.skip(2); // protection
    info.compressedSize = r.le32();
    // Skips the thumbnail format (2 bytes) and six 32-bit thumbnail and image fields, matching
    // what encodeObjectInfo writes.
    r.skip(2 + 4 + 4 + 4 + 4 + 4 + 4);
    info.parent = r.le32();
    info.associationType = r.le16();
    r.skip(4 + 4); // association description, sequence number
    const auto name = readPtpString(r);
    if (!r.ok() || !name) return std::nullopt;
    info.fileName = *name;
    // Some devices leave the dates out; a missing date is an empty one.
    if (r.remaining() > 0) info.captureDate = readPtpString(r).value_or("");
    if (r.remaining() > 0) info.modificationDate = readPtpString(r).value_or("");
    return info;
}

std::optional<std::string> storageDescription(const std::vector<uint8_t>& storageInfo) {
    ByteReader r(storageInfo);
    // Skips storage type, filesystem type and access capability (2 bytes each), maximum capacity
    // and free bytes (8 each), and the free object count (4); the description comes next.
    r.skip(2 + 2 + 2 + 8 + 8 + 4);
    return readPtpString(r);
}

std::optional<bool> propertyWritable(const std::vector<uint8_t>& propDesc) {
    ByteReader r(propDesc);
    // Skips the property code and data type (2 bytes each) that precede the get/set byte. A value
    // of 1 means writable; any other value means read-only.
    r.skip(4);
    const uint8_t getSet = r.u8();
    if (!r.ok()) return std::nullopt;
    return getSet == 1;
}

} // namespace korvel::mtp
