/*
 * Checks a camera package nested in a firmware package's module and writes reduced copies of it.
 * check() reads the camera header and the packet headers, then hashes the data area and each
 * usable packet on two side-by-side tasks. It reports the first failure in the order a one-pass
 * check would meet it, and only on success does it set valid_. generateCameraModule() relies on
 * that state: it picks headers from packets_, lays their data out afresh and hands everything to
 * writePackage. File positions are offset_ plus an offset relative to the camera package.
 */
#include "korvel/upgrade/pkg_cam.h"

#include "korvel/base/file_reader.h"
#include "korvel/log/log.h"
#include "korvel/upgrade/deferred_log.h"
#include "korvel/upgrade/package_io.h"
#include "korvel/upgrade/pkg_ug.h"
#include "korvel/upgrade/side_by_side.h"

#include <filesystem>
#include <system_error>

namespace korvel {

PkgCam::PkgCam(const PkgUg* owner, uint64_t offset, uint64_t moduleSize)
    : pkg_ug_(owner), offset_(offset), moduleSize_(moduleSize) {}

bool PkgCam::verify() {
    // Lines are collected during the check and written once it ends, whatever its result.
    DeferredLog log;
    const bool ok = check(log);
    log.flush();
    return ok;
}

bool PkgCam::check(DeferredLog& log) {
    valid_ = false;
    packets_.clear();
    if (pkg_ug_ == nullptr) {
        log.add(kLogError, "pkg_ug_ is nullptr");
        return false;
    }
    const std::string& path = pkg_ug_->path();
    std::error_code ec;
    const uintmax_t fileSize = std::filesystem::file_size(path, ec);
    if (ec) {
        log.add(kLogError, "upgrade package does not exist: %s", path.c_str());
        return false;
    }
    if (offset_ >= fileSize) {
        log.add(kLogError, "illegal offset: %lu vs %d", static_cast<unsigned long>(fileSize),
                static_cast<int>(offset_));
        return false;
    }
    FileReader file(path);
    if (!file.isOpen()) {
        log.add(kLogError, "open file failed in camera package verification");
        return false;
    }
    // A module smaller than one header cannot hold the camera package, so it is rejected before
    // reading.
    if (moduleSize_ < kPkgHeaderSize || !file.readAt(offset_, header_.data(), header_.size())) {
        log.add(kLogError, "package header error");
        return false;
    }
    if (storedHdrCrc(header_) != computeHdrCrc(header_)) {
        log.add(kLogError, "crc32 check failed for package header: 0x%08x vs 0x%08x", storedHdrCrc(header_),
                computeHdrCrc(header_));
        return false;
    }
    // The packet headers fill the space up to the data area, and the whole camera package lies in its module.
    const uint64_t count = hdrU32(header_, camfield::moduleCount);
    // count is capped before it is used in the product; dataOffset must equal one header for the
    // camera package plus one per packet, and pkgSize must fit the module.
    if (hdrU32(header_, camfield::magic) != kCamPkgMagic || count > kMaxPkgEntries ||
        dataOffset() != kPkgHeaderSize * (count + 1) || dataOffset() > pkgSize() || pkgSize() > moduleSize_) {
        log.add(kLogError, "package header error");
        return false;
    }

    // Packet headers up to the first that cannot be used; its failure is reported after the checks before it.
    struct Packet {
        PkgHeader header{};
        bool read = false, crcOk = false, inside = false;
        Md5Digest digest{};
        bool digested = false;
    };
    std::vector<Packet> list;
    const uint64_t area = pkgSize() - dataOffset();
    uint64_t covered = 0;
    for (uint64_t i = 0; i < count; ++i) {
        Packet& p = list.emplace_back();
        p.read = file.readAt(offset_ + kPkgHeaderSize * (i + 1), p.header.data(), p.header.size());
        p.crcOk = p.read && storedHdrCrc(p.header) == computeHdrCrc(p.header);
        const uint64_t offset = hdrU32(p.header, packetfield::offset);
        const uint64_t size = hdrU32(p.header, packetfield::size);
        // covered sums the sizes of all headers read so far; bounding it by the data area stops a
        // header list that names the same bytes many times from being hashed over and over.
        covered += size;
        // Packet offsets are relative to the camera package start, hence checked against
        // dataOffset() and pkgSize() rather than the file size.
        p.inside = offset >= dataOffset() && offset + size <= pkgSize() && covered <= area;
        if (!p.crcOk || !p.inside) break;
    }

    // The camera digest and the packet digests cover the same bytes: hash them side by side.
    Md5Digest camDigest{};
    bool camRead = false;
    // Each task writes only its own variables, which are read only after runSideBySide returns.
    // The second task stops at the same packet where the header walk stopped.
    runSideBySide({[&] {
                       Md5 md5;
                       // The data area is hashed whole, from dataOffset() to pkgSize(), whatever
                       // packets it holds.
                       camRead = digestFileRange(file, offset_ + dataOffset(), area, &md5, nullptr);
                       camDigest = md5.finish();
                   },
                   [&] {
                       for (Packet& p : list) {
                           if (!p.crcOk || !p.inside) break;
                           Md5 md5;
                           p.digested = digestFileRange(file, offset_ + hdrU32(p.header, packetfield::offset),
                                                        hdrU32(p.header, packetfield::size), &md5, nullptr);
                           p.digest = md5.finish();
                       }
                   }});

    if (!camRead) {
        log.add(kLogError, "open file failed in camera package verification");
        return false;
    }
    // A bad camera digest is reported before any packet failure, even when the header walk broke
    // early.
    if (camDigest != hdrMd5(header_, camfield::md5)) {
        log.add(kLogWarning, "md5 check failed: %s vs %s", md5Hex(camDigest).c_str(),
                md5Hex(hdrMd5(header_, camfield::md5)).c_str());
        return false;
    }
    for (const Packet& p : list) {
        // The failures of one packet are reported in the order a sequential check meets them:
        // read, header CRC, bounds, data read, data MD5.
        if (!p.read) {
            log.add(kLogError, "open file failed in camera package verification");
            return false;
        }
        if (!p.crcOk) {
            log.add(kLogError, "crc32 check failed for package header: 0x%08x vs 0x%08x",
                    storedHdrCrc(p.header), computeHdrCrc(p.header));
            return false;
        }
        if (!p.inside) {
            log.add(kLogError, "packet out of camera package: packet id = %u, offset = %lu, size = %lu",
                    hdrU32(p.header, packetfield::packetId),
                    static_cast<unsigned long>(hdrU32(p.header, packetfield::offset)),
                    static_cast<unsigned long>(hdrU32(p.header, packetfield::size)));
            return false;
        }
        if (!p.digested) {
            log.add(kLogError, "open file failed in camera package verification");
            return false;
        }
        if (p.digest != hdrMd5(p.header, packetfield::dataMd5)) {
            log.add(kLogWarning, "md5 check failed: %s vs %s", md5Hex(p.digest).c_str(),
                    md5Hex(hdrMd5(p.header, packetfield::dataMd5)).c_str());
            return false;
        }
        // packets_ grows as packets pass, but valid_ stays false if a later packet fails.
        packets_.push_back(p.header);
    }
    log.add(kLogDebug, "camera firmware verify successfully");
    valid_ = true;
    return true;
}

bool PkgCam::generateCameraModule(const std::string& output, std::vector<uint32_t> packetIds,
                                  int chipCode) const {
    (void)chipCode; // the layout is the same for every chip
    if (pkg_ug_ == nullptr || !valid_) {
        KLOGE("firmware invalid");
        return false;
    }
    bool hasZero = false;
    for (uint32_t id : packetIds)
        hasZero = hasZero || id == 0;
    // Packet 0 is appended, so it comes last in the output.
    if (!hasZero) packetIds.push_back(0);

    // Every packet header with a listed id is copied, so the header count is known only after the walk.
    std::vector<PkgHeader> chosen;
    // For each listed id, every matching header in packets_ is taken in file order; an id with no
    // match fails the whole call.
    for (uint32_t id : packetIds) {
        bool found = false;
        for (const PkgHeader& p : packets_) {
            if (hdrU32(p, packetfield::packetId) != id) continue;
            found = true;
            if (chosen.size() >= kMaxPkgEntries) {
                KLOGE("too many packets in camera package");
                return false;
            }
            chosen.push_back(p);
        }
        if (!found) {
            KLOGE("cannot find module with packet id = %u", id);
            return false;
        }
    }

    // With two chosen packets of sizes 100 and 200, dataOffset is 3 * kPkgHeaderSize. The packets
    // are placed at that offset and at that offset + 100, and pkgSize becomes 3 * kPkgHeaderSize +
    // 300.
    const uint64_t dataOffset = kPkgHeaderSize * (chosen.size() + 1);
    uint64_t running = dataOffset;
    std::vector<uint64_t> sources;
    for (PkgHeader& p : chosen) {
        // The source is taken before the offset is rewritten: the old offset is relative to the
        // camera package, so adding offset_ turns it into a position in the owner's file.
        sources.push_back(offset_ + hdrU32(p, packetfield::offset));
        setHdrU32(p, packetfield::offset, static_cast<uint32_t>(running));
        sealHeader(p);
        running += hdrU32(p, packetfield::size);
        // The header fields are 32-bit, so a layout past UINT32_MAX cannot be written.
        if (running > UINT32_MAX) {
            KLOGE("camera package too large: %s", output.c_str());
            return false;
        }
    }
    // Every other field of the camera header is carried over from the checked original.
    PkgHeader header = header_;
    setHdrU32(header, camfield::moduleCount, static_cast<uint32_t>(chosen.size()));
    setHdrU32(header, camfield::dataOffset, static_cast<uint32_t>(dataOffset));
    setHdrU32(header, camfield::pkgSize, static_cast<uint32_t>(running));

    // The output must not be the package being read, because the package is still being read while
    // the output is written.
    if (sameFile(output, pkg_ug_->path())) {
        KLOGE("open file failed: %s", output.c_str());
        return false;
    }
    FileReader source(pkg_ug_->path());
    if (!source.isOpen()) {
        KLOGE("open file failed in camera package verification");
        return false;
    }
    std::vector<PackagePiece> pieces;
    for (size_t i = 0; i < chosen.size(); ++i)
        pieces.push_back({&source, sources[i], hdrU32(chosen[i], packetfield::size)});
    return writePackage(output, header, chosen, pieces, camfield::md5,
                        "read file failed: " + pkg_ug_->path());
}

} // namespace korvel
