/*
 * Builds firmware package images in memory and gives tests the helpers to edit and re-checksum
 * them. Both builders lay out a 256-byte package header, one 256-byte header per entry, then every
 * entry's bytes in order. Each header is sealed with a CRC-32 of its first 252 bytes, stored in
 * its last four. Checksums nest: an entry header holds a checksum of its data, and the package
 * header holds an MD5 of all the data. After an edit, the inner value must therefore be rewritten
 * before the header that covers it is resealed.
 */
#include "sim/firmware_package.h"

#include "korvel/base/bytes.h"
#include "korvel/base/crc.h"
#include "korvel/base/md5.h"

#include <algorithm>
#include <cstring>

namespace camsim {
namespace {

using korvel::crc32;
using korvel::getLe32;
using korvel::md5;
using korvel::Md5Digest;
using korvel::putLe32;

void putText(uint8_t* p, const std::string& text) {
    std::memcpy(p, text.data(), std::min<size_t>(text.size(), 16));
}

std::string versionString(uint32_t v) {
    return std::to_string(v >> 24) + "." + std::to_string((v >> 16) & 0xFF) + "." +
           std::to_string((v >> 8) & 0xFF) + "." + std::to_string(v & 0xFF);
}

} // namespace

// With seed 0 this gives 0, 7, 14, …, 245, and then i = 36 gives 252 mod 251 = 1. Since 7 and 251
// share no factor, the sequence repeats only every 251 bytes.
std::vector<uint8_t> patternBytes(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>((seed + i * 7) % 251);
    return v;
}

uint32_t le32At(const std::vector<uint8_t>& bytes, size_t offset) {
    return getLe32(bytes.data() + offset);
}

void setLe32At(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    putLe32(bytes.data() + offset, value);
}

void reseal(std::vector<uint8_t>& bytes, size_t offset) {
    putLe32(bytes.data() + offset + 252, crc32(bytes.data() + offset, 252));
}

// k is a header index, so module 1's header is at 256. The data CRC at +68 is written before the
// reseal because the header CRC covers that field.
void refreshModule(std::vector<uint8_t>& bytes, size_t k) {
    const size_t h = 256 * k;
    const uint32_t size = getLe32(&bytes[h + 4]);
    const uint32_t offset = getLe32(&bytes[h + 8]);
    putLe32(&bytes[h + 68], crc32(bytes.data() + offset, size));
    reseal(bytes, h);
}

// The MD5 covers everything from dataOffset to the end of the vector. It goes into bytes 56-71
// first, so the header CRC taken next includes it.
void refreshPackage(std::vector<uint8_t>& bytes) {
    const uint32_t dataOffset = getLe32(&bytes[4]);
    const Md5Digest d = md5(bytes.data() + dataOffset, bytes.size() - dataOffset);
    std::memcpy(&bytes[56], d.data(), 16);
    reseal(bytes, 0);
}

std::vector<uint8_t> buildCameraPackage(const std::vector<PacketSpec>& packets) {
    // There is one header slot per packet plus the package's own: two packets give a dataOffset of
    // 768.
    const size_t dataOffset = 256 * (packets.size() + 1);
    size_t total = dataOffset;
    for (const auto& p : packets)
        total += p.data.size();
    std::vector<uint8_t> out(total, 0);
    putLe32(&out[0], 0x43414D41);
    putLe32(&out[4], static_cast<uint32_t>(dataOffset));
    putLe32(&out[8], static_cast<uint32_t>(total));
    putLe32(&out[12], static_cast<uint32_t>(packets.size()));
    putLe32(&out[16], 0x5A5A0001); // a carried field no operation may change
    size_t at = dataOffset;
    // Packet i's header sits in slot i + 1. Its offset field counts from the start of the camera
    // package, and its +68 field holds an MD5 of the packet, not a CRC.
    for (size_t i = 0; i < packets.size(); ++i) {
        const size_t h = 256 * (i + 1);
        putLe32(&out[h], packets[i].id);
        putLe32(&out[h + 4], static_cast<uint32_t>(packets[i].data.size()));
        putLe32(&out[h + 8], static_cast<uint32_t>(at));
        const Md5Digest d = md5(packets[i].data.data(), packets[i].data.size());
        std::memcpy(&out[h + 68], d.data(), 16);
        out[h + 200] = static_cast<uint8_t>(0xC0 + i); // carried bytes
        reseal(out, h);
        std::memcpy(out.data() + at, packets[i].data.data(), packets[i].data.size());
        at += packets[i].data.size();
    }
    // In this layout the MD5 of the data area sits at 20-35. The package header is sealed last
    // because its CRC covers that digest.
    const Md5Digest d = md5(out.data() + dataOffset, total - dataOffset);
    std::memcpy(&out[20], d.data(), 16);
    reseal(out, 0);
    return out;
}

// This uses the same layout as a camera package, with the header also carrying the text and
// version fields. Each module header holds a CRC-32 of its data at +68, which is the field
// refreshModule recomputes.
std::vector<uint8_t> buildPackage(const PackageSpec& spec) {
    const size_t dataOffset = 256 * (spec.modules.size() + 1);
    size_t total = dataOffset;
    for (const auto& m : spec.modules)
        total += m.data.size();
    std::vector<uint8_t> out(total, 0);
    putLe32(&out[0], 0xAB20EC98);
    putLe32(&out[4], static_cast<uint32_t>(dataOffset));
    putLe32(&out[8], static_cast<uint32_t>(total));
    putLe32(&out[12], static_cast<uint32_t>(spec.modules.size()));
    putText(&out[16], spec.model);
    putText(&out[32], spec.variant);
    putLe32(&out[48], spec.version);
    putLe32(&out[52], 0xDEADBEEF); // carried
    putText(&out[72], spec.chip);
    putText(&out[88], spec.buildType);
    out[104] = spec.socVersion;
    out[180] = 0x77; // carried
    size_t at = dataOffset;
    for (size_t k = 0; k < spec.modules.size(); ++k) {
        const auto& m = spec.modules[k];
        const size_t h = 256 * (k + 1);
        putLe32(&out[h], m.id);
        putLe32(&out[h + 4], static_cast<uint32_t>(m.data.size()));
        putLe32(&out[h + 8], static_cast<uint32_t>(at));
        putLe32(&out[h + 68], crc32(m.data.data(), m.data.size()));
        out[h + 120] = static_cast<uint8_t>(0xA0 + k); // carried
        reseal(out, h);
        std::memcpy(out.data() + at, m.data.data(), m.data.size());
        at += m.data.size();
    }
    const Md5Digest d = md5(out.data() + dataOffset, total - dataOffset);
    std::memcpy(&out[56], d.data(), 16);
    reseal(out, 0);
    return out;
}

std::string packageFileName(const PackageSpec& spec, bool ugsys) {
    return std::string(ugsys ? "Ugsys_" : "") + spec.model + "_" + spec.variant + "_" + spec.chip + "_" +
           versionString(spec.version) + ".bin";
}

} // namespace camsim
