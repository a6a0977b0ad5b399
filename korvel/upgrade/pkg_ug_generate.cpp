// Packages cut out of a verified package: a reduced package, the upgrade-system package, the header skeleton
// and the updater file system.
#include "korvel/upgrade/pkg_ug.h"

#include "korvel/base/crc.h"
#include "korvel/base/file_reader.h"
#include "korvel/log/log.h"
#include "korvel/upgrade/package_io.h"

#include <filesystem>
#include <string_view>
#include <system_error>

namespace korvel {
namespace {

// The chip a generated package is meant for, read from its output path; the first known name wins.
int chipCodeInPath(const std::string& path) {
    // Checked in this order, so a path holding two of these names yields the code of the earlier
    // one. -1 means none occurs, and generatePackage then fails before any camera module is built.
    static constexpr std::string_view kOrder[] = {"SSC336Q",     "SSC339G", "Hi3516CV500",
                                                  "Hi3516DV300", "SSC359G", "SSD268G"};
    for (std::string_view chip : kOrder)
        if (path.find(chip) != std::string::npos) return chipCode(chip);
    return -1;
}

// The error_code overload neither throws nor reports a missing file, so this does nothing when the
// file is absent or cannot be removed.
void removeIfExists(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

// Removes the camera-package temporary file on every way out of generatePackage.
struct TempFileGuard {
    std::string path;
    ~TempFileGuard() { removeIfExists(path); }
};

// One output module: a header copy whose offset (and, for the camera, size and digests) get
// rewritten; the data's offset in the source package, taken before the header's offset field is
// overwritten; and whether the data comes from the temporary camera package instead.
struct ModuleOut {
    PkgHeader header;
    uint64_t sourceOffset;
    bool fromCamTemp;
};

} // namespace

bool PkgUg::generatePackage(const std::vector<uint32_t>& moduleIds, const std::vector<uint32_t>& packetIds,
                            const std::string& output) {
    if (!verifyIfNeeded(kLogError)) return false;
    // The source is read while the output is written, so writing over it is refused.
    if (sameFile(output, path_)) {
        KLOGE("open file failed: %s", output.c_str());
        return false;
    }
    // A camera package left behind by an earlier failed run must never stand in for this run's.
    const TempFileGuard camTemp{output + ".cam_temp"};
    removeIfExists(camTemp.path);

    bool camListed = false;
    for (uint32_t id : moduleIds)
        camListed = camListed || id == camModuleId_;
    bool camWritten = false;
    uint32_t camSize = 0;
    uint32_t camCrc = 0;
    Md5Digest camMd5{};
    // Without packets, or without the camera listed, no temporary camera package is made. A listed
    // camera module then fails when its file is opened below.
    if (!packetIds.empty() && camListed) {
        const int code = chipCodeInPath(output);
        if (code < 0) {
            KLOGE("no known chip in output path: %s", output.c_str());
            return false;
        }
        if (!camera_->generateCameraModule(camTemp.path, packetIds, code)) {
            KLOGE("generateCameraModule camera package failed");
            return false;
        }
        FileReader cam(camTemp.path);
        const std::optional<uint64_t> size = cam.size();
        Md5 md5;
        // One pass yields both the MD5 and the CRC-32 of the whole file. Its size must fit the
        // 32-bit module size field.
        if (!size || *size > UINT32_MAX || !digestFileRange(cam, 0, *size, &md5, &camCrc)) {
            KLOGE("file open failed: %s", camTemp.path.c_str());
            return false;
        }
        camSize = static_cast<uint32_t>(*size);
        camMd5 = md5.finish();
        camWritten = true;
        KLOGD("camera package size = %d", static_cast<int>(camSize));
    }

    // Every module header with a listed id is copied, so the header count is known only after the walk.
    std::vector<ModuleOut> outs;
    // Every module matching an id is taken, in list order. An id listed twice copies its modules
    // twice, and an id with no module fails the whole call.
    for (uint32_t id : moduleIds) {
        bool found = false;
        for (const PkgHeader& m : modules_) {
            if (hdrU32(m, modfield::moduleId) != id) continue;
            found = true;
            if (outs.size() >= kMaxPkgEntries) {
                KLOGE("too many modules in package");
                return false;
            }
            outs.push_back({m, hdrU32(m, modfield::offset), id == camModuleId_});
        }
        if (!found) {
            KLOGE("cannot find module with device id = %u", id);
            return false;
        }
    }
    // With 256-byte headers and two modules, the data starts at 3 * 256 = 768.
    const uint64_t dataStart = kPkgHeaderSize * (outs.size() + 1);
    uint64_t running = dataStart;
    // Offsets are assigned back to back from dataStart: modules of 1000 and 500 bytes land at 768
    // and 1768, giving a package size of 2268.
    for (ModuleOut& o : outs) {
        setHdrU32(o.header, modfield::offset, static_cast<uint32_t>(running));
        if (o.fromCamTemp && camWritten) {
            setHdrU32(o.header, modfield::size, camSize);
            setHdrU32(o.header, modfield::dataCrc, camCrc);
            setHdrMd5(o.header, modfield::dataMd5, camMd5);
        }
        // Sealed only after its last field change, so the sealed header covers the final offset,
        // size and digests.
        sealHeader(o.header);
        running += hdrU32(o.header, modfield::size);
        if (running > UINT32_MAX) {
            KLOGE("package too large: %s", output.c_str());
            return false;
        }
    }
    // Only data offset, size and module count change here; writePackage is given pkgfield::md5 as
    // the header's digest field.
    PkgHeader header = header_;
    setHdrU32(header, pkgfield::dataOffset, static_cast<uint32_t>(dataStart));
    setHdrU32(header, pkgfield::pkgSize, static_cast<uint32_t>(running));
    setHdrU32(header, pkgfield::moduleCount, static_cast<uint32_t>(outs.size()));

    FileReader source(path_);
    if (!source.isOpen()) {
        KLOGE("file open failed: %s", path_.c_str());
        return false;
    }
    // The camera module's data always comes from the temporary camera package.
    std::unique_ptr<FileReader> cam;
    if (camListed) {
        cam = std::make_unique<FileReader>(camTemp.path);
        if (!cam->isOpen()) {
            KLOGE("open file failed: %s", camTemp.path.c_str());
            return false;
        }
    }
    std::vector<PkgHeader> headers;
    std::vector<PackagePiece> pieces;
    for (const ModuleOut& o : outs) {
        headers.push_back(o.header);
        const uint64_t size = hdrU32(o.header, modfield::size);
        // The camera piece is the whole temporary file from offset 0. Every other piece is read
        // from its original place in this package.
        pieces.push_back(o.fromCamTemp ? PackagePiece{cam.get(), 0, size}
                                       : PackagePiece{&source, o.sourceOffset, size});
    }
    return writePackage(output, header, headers, pieces, pkgfield::md5, "file open failed: " + path_);
}

bool PkgUg::generateUgsysFwPackage() {
    // An upgrade-system package is never cut down again; this returns true without reading the
    // file.
    if (ugsys_ != 0) {
        KLOGI("current package is already used for ugsys");
        return true;
    }
    if (!verifyIfNeeded(kLogWarning)) return false;
    const std::string chipName = chip();
    // The updater packet id depends on the chip name, with 7 for chips not named here.
    uint32_t updater = 7;
    if (chipName == "SSC336Q" || chipName == "SSC339G")
        updater = 10;
    else if (chipName == "SSC359G" || chipName == "SSD268G")
        updater = 9;
    const std::string output = ugsysPath();
    // Only the camera module, reduced to packet 0 and the updater packet.
    if (!generatePackage({camModuleId_}, {0, updater}, output)) {
        KLOGW("generate package failed: %s", output.c_str());
        return false;
    }
    return true;
}

bool PkgUg::generateFwHeader(const std::string& output, std::vector<uint32_t>& offsets) {
    if (!verifyIfNeeded(kLogError)) return false;
    if (!camera_) {
        KLOGE("camera fw does not exist");
        return false;
    }
    const uint64_t camOffset = camera_->offset();
    std::vector<PkgHeader> copies = modules_;
    uint64_t position = dataOffset();
    for (PkgHeader& m : copies) {
        // The camera module is the one with the camera id whose offset is where the camera package
        // was found.
        const bool isCamera =
            hdrU32(m, modfield::moduleId) == camModuleId_ && hdrU32(m, modfield::offset) == camOffset;
        // For the camera, only its package's own headers (up to its data offset) go into the
        // skeleton; other modules go in whole.
        const uint64_t pieceSize = isCamera ? camera_->dataOffset() : hdrU32(m, modfield::size);
        // Skeleton places run on from the package's data offset. With it at 768, a 1000-byte
        // module and 512 bytes of camera headers sit at 768 and 1768.
        setHdrU32(m, modfield::skelOffset, static_cast<uint32_t>(position));
        setHdrU32(m, modfield::skelSize, static_cast<uint32_t>(pieceSize));
        sealHeader(m);
        position += pieceSize;
    }

    FileReader source(path_);
    if (!source.isOpen()) {
        KLOGE("file open failed: %s", path_.c_str());
        return false;
    }
    std::vector<PackagePiece> pieces;
    for (const PkgHeader& m : copies)
        pieces.push_back({&source, hdrU32(m, modfield::offset), hdrU32(m, modfield::skelSize)});
    if (!writePackage(output, header_, copies, pieces, std::nullopt, "read file failed: " + path_))
        return false;
    // Collected only after the skeleton is written. A camera package at 4096 with data offset 512
    // and packets at 512 and 3000 yields 7096, followed by pkgSize().
    for (const PkgHeader& p : camera_->packets()) {
        const uint32_t offset = hdrU32(p, packetfield::offset);
        if (offset != camera_->dataOffset()) offsets.push_back(static_cast<uint32_t>(camOffset + offset));
    }
    offsets.push_back(pkgSize());
    return true;
}

bool PkgUg::extractUpdaterFs(const std::string& output) {
    if (!verifyIfNeeded(kLogError)) return false;
    const int id = updaterFsPacketId(chip());
    if (id < 0) {
        KLOGW("only support some chips at present");
        return false;
    }
    const PkgHeader* found = nullptr;
    // There is no break, so the last packet carrying the id wins.
    for (const PkgHeader& p : camera_->packets())
        if (hdrU32(p, packetfield::packetId) == static_cast<uint32_t>(id)) found = &p;
    // A zero-size packet counts as missing.
    if (found == nullptr || hdrU32(*found, packetfield::size) == 0) {
        KLOGW("cannot find updaterfs");
        return false;
    }
    if (sameFile(output, path_)) {
        KLOGE("open file failed: %s", output.c_str());
        return false;
    }
    FileReader source(path_);
    OutputFile out(output);
    if (!out.isOpen()) {
        KLOGE("open file failed: %s", output.c_str());
        return false;
    }
    // Packet offsets are relative to the camera package, which starts at camera_->offset() within
    // this file.
    const uint64_t at = camera_->offset() + hdrU32(*found, packetfield::offset);
    out.copyFrom(source, at, hdrU32(*found, packetfield::size), kFileChunk);
    // Read errors during the copy are recorded on the output and checked only afterwards. A failed
    // close reports the write failure.
    if (out.readFailed()) {
        KLOGE("read file failed: %s", path_.c_str());
        return false;
    }
    if (!out.close()) {
        KLOGE("write file failed: %s", output.c_str());
        return false;
    }
    return true;
}

} // namespace korvel
