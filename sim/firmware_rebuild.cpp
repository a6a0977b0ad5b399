/*
 * Rebuilds the installed image in the layout of an uploaded header skeleton. The skeleton's
 * headers and per-module bytes are copied into a zeroed buffer of the new package size. Inside a
 * module whose copied bytes start with the camera-package magic, each packet slot is then filled
 * with the installed image's packet of the same id, which cameraModule and packets extract. Every
 * count and offset read from either input is range-checked first, and any failure yields nothing
 * rather than a partial image.
 */
#include "sim/firmware_rebuild.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "korvel/base/bytes.h"
#include "korvel/upgrade/package_format.h"

namespace camsim {
namespace {

namespace pf = korvel::pkgfield;
namespace mf = korvel::modfield;
namespace cf = korvel::camfield;
namespace kf = korvel::packetfield;

constexpr size_t kHdr = korvel::kPkgHeaderSize;
constexpr uint64_t kMaxImage = 512u << 20;

// This range check cannot overflow, because offset is compared first so size - offset never wraps.
// For example, offset 10, len 5 and size 12 give 5 <= 2, which is false.
bool fits(uint64_t offset, uint64_t len, size_t size) {
    return offset <= size && len <= size - offset;
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return korvel::getLe32(b.data() + at);
}

// The camera module's position in a full package, or nothing.
std::optional<size_t> cameraModule(const std::vector<uint8_t>& pkg) {
    if (pkg.size() < kHdr) return std::nullopt;
    const uint32_t count = le32(pkg, pf::moduleCount);
    if (count > korvel::kMaxPkgEntries || !fits(kHdr, uint64_t{count} * kHdr, pkg.size()))
        return std::nullopt;
    // The first module whose data starts with the camera magic is taken. The whole module header
    // table is checked to fit before any header is read.
    for (uint32_t k = 1; k <= count; ++k) {
        const uint32_t offset = le32(pkg, k * kHdr + mf::offset);
        if (fits(offset, kHdr, pkg.size()) && le32(pkg, offset + cf::magic) == korvel::kCamPkgMagic)
            return offset;
    }
    return std::nullopt;
}

// Packet id -> its bytes, from the camera package at `cam`.
std::optional<std::map<uint32_t, std::vector<uint8_t>>> packets(const std::vector<uint8_t>& pkg, size_t cam) {
    const uint32_t count = le32(pkg, cam + cf::moduleCount);
    if (count > korvel::kMaxPkgEntries || !fits(cam + kHdr, uint64_t{count} * kHdr, pkg.size()))
        return std::nullopt;
    std::map<uint32_t, std::vector<uint8_t>> out;
    for (uint32_t j = 1; j <= count; ++j) {
        const size_t h = cam + j * kHdr;
        // Packet offsets count from the camera package's start, not from the start of the whole
        // package.
        const uint64_t at = cam + uint64_t{le32(pkg, h + kf::offset)};
        const uint32_t size = le32(pkg, h + kf::size);
        if (!fits(at, size, pkg.size())) return std::nullopt;
        // The last packet of an id wins, as the updater reads its packets in order.
        out[le32(pkg, h + kf::packetId)].assign(pkg.begin() + static_cast<long>(at),
                                                pkg.begin() + static_cast<long>(at + size));
    }
    return out;
}

} // namespace

std::optional<std::vector<uint8_t>> rebuildCurrentImage(const std::vector<uint8_t>& skel,
                                                        const std::vector<uint8_t>& installed) {
    if (skel.size() < kHdr || le32(skel, pf::magic) != korvel::kPkgMagic) return std::nullopt;
    const uint32_t dataOffset = le32(skel, pf::dataOffset);
    const uint32_t pkgSize = le32(skel, pf::pkgSize);
    const uint32_t count = le32(skel, pf::moduleCount);
    // Besides the size cap, the header table's count + 1 slots must fit before dataOffset.
    // dataOffset must also lie within both pkgSize and the skeleton, so the header copy and every
    // header read below stay in range.
    if (pkgSize > kMaxImage || dataOffset > pkgSize || !fits(0, dataOffset, skel.size()) ||
        count > korvel::kMaxPkgEntries || uint64_t{count + 1} * kHdr > dataOffset)
        return std::nullopt;
    const auto oldCam = cameraModule(installed);
    if (!oldCam) return std::nullopt;
    const auto oldPackets = packets(installed, *oldCam);
    if (!oldPackets) return std::nullopt;

    // Bytes that no header or module covers stay zero, as do a module's bytes past its skelSize.
    std::vector<uint8_t> out(pkgSize, 0);
    std::copy(skel.begin(), skel.begin() + dataOffset, out.begin());
    for (uint32_t k = 1; k <= count; ++k) {
        const size_t h = k * kHdr;
        const uint32_t offset = le32(skel, h + mf::offset);
        const uint32_t size = le32(skel, h + mf::size);
        const uint32_t skelOffset = le32(skel, h + mf::skelOffset);
        const uint32_t skelSize = le32(skel, h + mf::skelSize);
        if (!fits(skelOffset, skelSize, skel.size()) || !fits(offset, size, out.size()) || skelSize > size)
            return std::nullopt;
        std::memcpy(out.data() + offset, skel.data() + skelOffset, skelSize);
        // Packets are placed only in a copied module at least one header long that starts with the
        // camera magic. Other modules keep exactly the skeleton's bytes.
        if (skelSize < kHdr || le32(skel, skelOffset + cf::magic) != korvel::kCamPkgMagic) continue;
        // The camera module: its headers came with the skeleton; its packets are the installed ones.
        const uint32_t packetCount = le32(skel, skelOffset + cf::moduleCount);
        if (packetCount > korvel::kMaxPkgEntries || uint64_t{packetCount + 1} * kHdr > skelSize)
            return std::nullopt;
        for (uint32_t j = 1; j <= packetCount; ++j) {
            const size_t ph = skelOffset + j * kHdr;
            const uint64_t at = uint64_t{offset} + le32(skel, ph + kf::offset);
            const uint32_t slot = le32(skel, ph + kf::size);
            // A slot must end inside its own module, not just inside the image.
            if (!fits(at, slot, out.size()) || at + slot > uint64_t{offset} + size) return std::nullopt;
            const auto old = oldPackets->find(le32(skel, ph + kf::packetId));
            // An id missing from the installed image leaves the slot as the skeleton copy left it.
            if (old == oldPackets->end()) continue;
            // An installed packet longer than its slot is cut to the slot. A shorter one leaves
            // the rest of the slot with the skeleton's bytes or zeros.
            std::memcpy(out.data() + at, old->second.data(), std::min<size_t>(slot, old->second.size()));
        }
    }
    return out;
}

} // namespace camsim
