/*
 * Reads and writes fields of the 256-byte package headers, and maps text found in packages or
 * settings to the numbers the upgrade code uses. The field helpers take offsets from the pkgfield,
 * modfield, camfield and packetfield tables. A header is finished with sealHeader after its last
 * field is set, because the CRC covers every byte before it.
 */
#include "korvel/upgrade/package_format.h"

#include "korvel/base/bytes.h"
#include "korvel/base/crc.h"

#include <cstring>

namespace korvel {

// The caller must pass an offset that leaves four bytes inside the header; the offset is not
// checked.
uint32_t hdrU32(const PkgHeader& h, size_t offset) {
    return getLe32(h.data() + offset);
}

void setHdrU32(PkgHeader& h, size_t offset, uint32_t value) {
    putLe32(h.data() + offset, value);
}

Md5Digest hdrMd5(const PkgHeader& h, size_t offset) {
    Md5Digest d{};
    std::memcpy(d.data(), h.data() + offset, d.size());
    return d;
}

void setHdrMd5(PkgHeader& h, size_t offset, const Md5Digest& digest) {
    std::memcpy(h.data() + offset, digest.data(), digest.size());
}

std::string hdrText(const PkgHeader& h, size_t offset) {
    const char* p = reinterpret_cast<const char*>(h.data() + offset);
    // strnlen stops at 16 bytes, so a field with no NUL yields all 16 bytes and never reads past
    // the field.
    return std::string(p, ::strnlen(p, pkgfield::textWidth));
}

uint32_t computeHdrCrc(const PkgHeader& h) {
    // The CRC covers bytes 0 up to hdrCrc, which excludes the stored CRC itself.
    return crc32(h.data(), pkgfield::hdrCrc);
}

uint32_t storedHdrCrc(const PkgHeader& h) {
    return hdrU32(h, pkgfield::hdrCrc);
}

void sealHeader(PkgHeader& h) {
    setHdrU32(h, pkgfield::hdrCrc, computeHdrCrc(h));
}

uint32_t versionFromText(std::string_view text) {
    uint32_t value = 0;
    int parts = 0;
    size_t i = 0;
    while (true) {
        uint32_t part = 0;
        size_t digits = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            part = part * 10 + static_cast<uint32_t>(text[i] - '0');
            // The check runs after each digit, so part never exceeds 2559 and cannot overflow;
            // with at most four parts of 0-255, value fits in 32 bits.
            if (part > 255) return 0;
            ++i;
            ++digits;
        }
        // This catches an empty part ("1..2", a trailing "1.2." or an empty text) and a fifth
        // part.
        if (digits == 0 || ++parts > 4) return 0;
        value = value * 256 + part;
        if (i == text.size()) return value;
        if (text[i] != '.') return 0;
        ++i;
    }
}

int buildTypeCode(std::string_view buildType) {
    if (buildType == "release") return 0;
    if (buildType == "test") return 1;
    if (buildType == "debug") return 2;
    return 3;
}

int chipCode(std::string_view chip) {
    static constexpr std::string_view kChips[] = {"Hi3559A", "Hi3519A", "Hi3516DV300", "Hi3516CV500",
                                                  "SSC336Q", "SSC339G", "SSC359G",     "SSD268G"};
    // The bound 8 is the length of kChips.
    for (int i = 0; i < 8; ++i)
        if (chip == kChips[i]) return i;
    return -1;
}

int updaterFsPacketId(std::string_view chip) {
    if (chip == "SSC336Q" || chip == "SSC339G") return 10;
    if (chip == "SSC359G" || chip == "SSD268G") return 9;
    if (chip == "Hi3516DV300" || chip == "Hi3516CV500") return 7;
    return -1;
}

uint32_t camModuleIdForModel(std::string_view model) {
    return (model == "Zelvix_kiteair" || model == "Zelvix_wren2" || model == "Zelvix_linkbox") ? 2 : 1;
}

std::string pathFileName(std::string_view path) {
    // Example: "a/b\\c" gives "c"; a path ending in a separator gives an empty name.
    const size_t cut = path.find_last_of("/\\");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string pathDirPart(std::string_view path) {
    const size_t cut = path.find_last_of("/\\");
    // Example: "a/b/c" gives "a/b/", which keeps the trailing separator so a name can be appended
    // directly.
    return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut + 1));
}

} // namespace korvel
