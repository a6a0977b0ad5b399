/*
 * Validates a firmware package the way the simulated updater does before installing it, and
 * classifies it. checkPackage checks the outer header's magic, CRC, size and layout and the MD5 of
 * the data. It then checks each module header's CRC, its bounds and its data CRC. The one module
 * whose id belongs to the model is validated as a nested camera package by cameraPackets, which
 * gathers its packet ids. That set of packet ids then decides between an upgrade system and a main
 * image.
 */
#include "sim/package_check.h"

#include <cstring>
#include <set>
#include <string>

#include "korvel/base/bytes.h"
#include "korvel/base/crc.h"
#include "korvel/base/md5.h"
#include "korvel/upgrade/package_format.h"

namespace camsim {
namespace {

namespace pf = korvel::pkgfield;
namespace mf = korvel::modfield;
namespace cf = korvel::camfield;
namespace tf = korvel::packetfield;

// Every header, outer or per entry, is 256 bytes, and its last four bytes hold a CRC32 of the
// first 252, which is what headerSealed checks.
constexpr size_t kHeader = 256;
constexpr uint32_t kPackageMagic = 0xAB20EC98;
constexpr uint32_t kCameraMagic = 0x43414D41;
// More entries than any firmware of this camera carries: the updater refuses the package.
constexpr uint32_t kMaxEntries = 64;

// A span of the package the checks have bounded.
struct Piece {
    const uint8_t* data;
    size_t size;
};

uint32_t u32(Piece p, size_t at) {
    return korvel::getLe32(p.data + at);
}

bool headerSealed(Piece p, size_t at) {
    return korvel::crc32(p.data + at, kHeader - 4) == u32(p, at + kHeader - 4);
}

bool md5Matches(Piece p, size_t from, size_t to, size_t digestAt) {
    const korvel::Md5Digest d = korvel::md5(p.data + from, to - from);
    return std::memcmp(d.data(), p.data + digestAt, d.size()) == 0;
}

// Field strings take at most 16 bytes, so a field with no zero yields all 16 of them.
std::string text(Piece p, size_t at) {
    const char* s = reinterpret_cast<const char*>(p.data + at);
    return std::string(s, strnlen(s, 16));
}

uint32_t cameraModuleId(const std::string& model) {
    return (model == "Zelvix_kiteair" || model == "Zelvix_wren2" || model == "Zelvix_linkbox") ? 2 : 1;
}

int updaterPacket(const std::string& chip) {
    if (chip == "Hi3516DV300" || chip == "Hi3516CV500") return 7;
    if (chip == "SSC336Q" || chip == "SSC339G") return 10;
    if (chip == "SSC359G" || chip == "SSD268G") return 9;
    return -1;
}

// The packet ids of a sound camera package, or nothing.
bool cameraPackets(Piece cam, std::set<uint32_t>& ids) {
    if (cam.size < kHeader || u32(cam, cf::magic) != kCameraMagic || !headerSealed(cam, 0)) return false;
    const uint32_t count = u32(cam, cf::moduleCount);
    if (count == 0 || count > kMaxEntries || u32(cam, cf::pkgSize) != cam.size) return false;
    const size_t dataOffset = u32(cam, cf::dataOffset);
    // Entry headers follow the main header back to back, so data must start at 256 × (count + 1);
    // three entries put it at 1024.
    if (dataOffset != kHeader * (count + 1) || dataOffset > cam.size) return false;
    if (!md5Matches(cam, dataOffset, cam.size, cf::md5)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = kHeader * (i + 1);
        if (!headerSealed(cam, at)) return false;
        // Offsets and sizes are widened to 64 bits so that offset + size cannot wrap around before
        // it is compared with the package size.
        const uint64_t offset = u32(cam, at + tf::offset), size = u32(cam, at + tf::size);
        if (offset < dataOffset || offset + size > cam.size) return false;
        if (!md5Matches(cam, offset, offset + size, at + tf::dataMd5)) return false;
        ids.insert(u32(cam, at + tf::packetId));
    }
    return true;
}

} // namespace

uint32_t packageVersion(const std::vector<uint8_t>& bytes) {
    // Only the magic is checked before the version is read; no checksum is verified here.
    if (bytes.size() < kHeader || korvel::getLe32(bytes.data()) != kPackageMagic) return 0;
    return korvel::getLe32(bytes.data() + pf::version);
}

PackageKind checkPackage(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& installed) {
    const Piece pkg{bytes.data(), bytes.size()};
    if (pkg.size < kHeader || u32(pkg, pf::magic) != kPackageMagic || !headerSealed(pkg, 0))
        return PackageKind::Refused;
    const uint32_t count = u32(pkg, pf::moduleCount);
    const size_t dataOffset = u32(pkg, pf::dataOffset);
    if (u32(pkg, pf::pkgSize) != pkg.size || count == 0 || count > kMaxEntries ||
        dataOffset != kHeader * (count + 1) || dataOffset > pkg.size)
        return PackageKind::Refused;
    if (!md5Matches(pkg, dataOffset, pkg.size, pf::md5)) return PackageKind::Refused;
    const std::string model = text(pkg, pf::model), chip = text(pkg, pf::chip);
    // The product match is skipped when installed is shorter than a header, so any product passes
    // then.
    if (installed.size() >= kHeader) {
        const Piece own{installed.data(), installed.size()};
        if (model != text(own, pf::model) || text(pkg, pf::variant) != text(own, pf::variant) ||
            chip != text(own, pf::chip))
            return PackageKind::Refused;
    }
    std::set<uint32_t> packets;
    bool haveCamera = false;
    for (uint32_t k = 1; k <= count; ++k) {
        const size_t at = kHeader * k;
        if (!headerSealed(pkg, at)) return PackageKind::Refused;
        const uint64_t offset = u32(pkg, at + mf::offset), size = u32(pkg, at + mf::size);
        if (offset < dataOffset || offset + size > pkg.size) return PackageKind::Refused;
        if (korvel::crc32(pkg.data + offset, size) != u32(pkg, at + mf::dataCrc)) return PackageKind::Refused;
        if (u32(pkg, at + mf::moduleId) != cameraModuleId(model)) continue;
        // A second module with the camera id is refused, and so is a camera module that fails its
        // own checks.
        if (haveCamera || !cameraPackets(Piece{pkg.data + offset, size}, packets))
            return PackageKind::Refused;
        haveCamera = true;
    }
    if (!haveCamera || packets.count(0) == 0) return PackageKind::Refused;
    const int updater = updaterPacket(chip);
    if (updater < 0) return PackageKind::Refused;
    const std::set<uint32_t> upgradeSystem{0, static_cast<uint32_t>(updater)};
    // Packet 0 must be present. A set equal to packet 0 plus the chip's updater packet is an
    // upgrade system, and any other set is a main image; on SSC336Q, {0, 10} is UpgradeSystem and
    // {0, 3, 10} is MainImage.
    return packets == upgradeSystem ? PackageKind::UpgradeSystem : PackageKind::MainImage;
}

} // namespace camsim
