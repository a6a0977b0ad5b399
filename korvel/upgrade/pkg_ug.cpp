/*
 * Checks a firmware package file and the camera package inside it. verify() checks the file name,
 * the version in the path and the package header. checkContents() then reads the module headers
 * and runs three side-by-side tasks: the package MD5, each module's CRC-32 and the camera
 * package's own check. It reports failures in the order a one-pass check would meet them. Success
 * fills modules_, keeps camera_ and sets valid_, a result that verifyIfNeeded() reuses; camera_
 * points back at this object to read its file.
 */
#include "korvel/upgrade/pkg_ug.h"

#include "korvel/base/file_reader.h"
#include "korvel/log/log.h"
#include "korvel/upgrade/deferred_log.h"
#include "korvel/upgrade/package_io.h"
#include "korvel/upgrade/side_by_side.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace korvel {

PkgUg::PkgUg(std::string path, const Device::DevInfo& devInfo, int ugsys)
    : path_(std::move(path)), devInfo_(devInfo), ugsys_(ugsys),
      camModuleId_(camModuleIdForModel(devInfo.productName)) {}

PkgUg::~PkgUg() = default;

// Example: with ugsys_ set, model A, variant B and chip C give "Ugsys_A_B_C".
std::string PkgUg::namePrefix() const {
    return std::string(ugsys_ != 0 ? "Ugsys_" : "") + model() + "_" + variant() + "_" + chip();
}

// The same directory, with the file name prefixed by "Ugsys_".
std::string PkgUg::ugsysPath() const {
    return pathDirPart(path_) + "Ugsys_" + pathFileName(path_);
}

bool PkgUg::verify() {
    // Earlier results are dropped first, so a failed verify leaves the object invalid and without
    // a camera package.
    valid_ = false;
    modules_.clear();
    camera_.reset();

    std::error_code ec;
    if (!std::filesystem::exists(path_, ec)) {
        KLOGE("upgrade package invalid: %s", path_.c_str());
        return false;
    }
    FileReader file(path_);
    const std::optional<uint64_t> fileSize = file.size();
    if (!file.isOpen() || !fileSize || !file.readAt(0, header_.data(), header_.size())) {
        KLOGE("file seek or read failed: %s", path_.c_str());
        return false;
    }

    const std::string fileName = pathFileName(path_);
    // rfind at position 0 can only match at the start, so this is a prefix test.
    if (fileName.rfind(namePrefix(), 0) != 0) {
        KLOGE("file name invalid: %s", fileName.c_str());
        return false;
    }
    const std::string version = versionText(this->version());
    // The version text may appear anywhere in the full path, not only in the file name.
    if (path_.find(version) == std::string::npos) {
        KLOGE("version in file name: %s", fileName.c_str());
        KLOGE("version in pkg header: %s", version.c_str());
        return false;
    }
    if (storedHdrCrc(header_) != computeHdrCrc(header_)) {
        KLOGE("crc32 check failed for package header: 0x%08x vs 0x%08x", storedHdrCrc(header_),
              computeHdrCrc(header_));
        return false;
    }
    // The module headers must fit between the package header and the data area, which starts right after
    // them.
    const uint64_t moduleCount = hdrU32(header_, pkgfield::moduleCount);
    const bool layoutOk = moduleCount <= kMaxPkgEntries &&
                          dataOffset() == kPkgHeaderSize * (moduleCount + 1) && dataOffset() <= *fileSize;
    // The package must fill the file exactly; checkContents() relies on dataOffset() <= fileSize
    // to compute the data area without wrapping.
    if (hdrU32(header_, pkgfield::magic) != kPkgMagic || pkgSize() != *fileSize || !layoutOk) {
        KLOGE("package header error or size error, 0x%08x %lu", hdrU32(header_, pkgfield::magic),
              static_cast<unsigned long>(*fileSize));
        return false;
    }

    return checkContents(file, *fileSize);
}

bool PkgUg::checkContents(const FileReader& file, uint64_t fileSize) {
    // Module headers up to the first that cannot be used; its failure is reported after the checks before it.
    struct Module {
        PkgHeader header{};
        bool read = false, crcOk = false, inside = false;
        uint32_t crc = 0;
        bool digested = false;
    };
    std::vector<Module> list;
    const uint32_t moduleCount = hdrU32(header_, pkgfield::moduleCount);
    // Modules are disjoint pieces of the data area; together they cannot be larger than it. The bound keeps a
    // hostile header from sending us over the same bytes again and again.
    const uint64_t area = fileSize - dataOffset();
    uint64_t covered = 0;
    const PkgHeader* cameraModule = nullptr;
    // Module headers follow the package header: header k starts at k * kPkgHeaderSize.
    for (uint32_t k = 1; k <= moduleCount; ++k) {
        Module& m = list.emplace_back();
        m.read = file.readAt(kPkgHeaderSize * k, m.header.data(), m.header.size());
        m.crcOk = m.read && storedHdrCrc(m.header) == computeHdrCrc(m.header);
        const uint64_t offset = hdrU32(m.header, modfield::offset);
        const uint64_t size = hdrU32(m.header, modfield::size);
        covered += size;
        m.inside = offset >= dataOffset() && offset + size <= fileSize && covered <= area;
        if (!m.crcOk || !m.inside) break;
    }
    const bool allUsable =
        list.size() == moduleCount && (list.empty() || (list.back().crcOk && list.back().inside));
    for (const Module& m : list)
        if (allUsable && hdrU32(m.header, modfield::moduleId) == camModuleId_)
            cameraModule = &m.header; // a later camera module replaces an earlier one

    // The package digest, the module CRCs and the camera package's digests cover the same bytes: hash them
    // side by side. The camera is checked only when every module header is usable, as it would be reached
    // only then.
    Md5Digest digest{};
    bool dataRead = false;
    DeferredLog cameraLog;
    bool cameraOk = false;
    // camera_ is created before the checks below, so it stays set even when they later fail;
    // verify() resets it on its next run.
    if (cameraModule != nullptr)
        camera_ = std::make_unique<PkgCam>(this, hdrU32(*cameraModule, modfield::offset),
                                           hdrU32(*cameraModule, modfield::size));
    runSideBySide({[&] {
                       Md5 md5;
                       dataRead = digestFileRange(file, dataOffset(), area, &md5, nullptr);
                       digest = md5.finish();
                   },
                   [&] {
                       for (Module& m : list) {
                           if (!m.crcOk || !m.inside) break;
                           // Only the CRC-32 of each module is gathered here; no MD5 is kept per
                           // module.
                           m.digested = digestFileRange(file, hdrU32(m.header, modfield::offset),
                                                        hdrU32(m.header, modfield::size), nullptr, &m.crc);
                       }
                   },
                   [&] {
                       // The camera check logs into cameraLog, so its lines are held until the
                       // module checks have passed.
                       if (camera_) cameraOk = camera_->check(cameraLog);
                   }});

    if (!dataRead) {
        KLOGE("file seek or read failed: %s", path_.c_str());
        return false;
    }
    if (digest != hdrMd5(header_, pkgfield::md5)) {
        KLOGW("md5 check failed: %s vs %s", md5Hex(digest).c_str(),
              md5Hex(hdrMd5(header_, pkgfield::md5)).c_str());
        return false;
    }
    for (const Module& m : list) {
        // A header that could not be read is reported as a read failure before its CRC is
        // considered; a usable module whose data read failed is reported the same way.
        if (!m.read || (m.crcOk && m.inside && !m.digested)) {
            KLOGE("file seek or read failed: %s", path_.c_str());
            return false;
        }
        if (!m.crcOk) {
            KLOGE("crc32 check failed for package header: 0x%08x vs 0x%08x", storedHdrCrc(m.header),
                  computeHdrCrc(m.header));
            return false;
        }
        if (!m.inside) {
            KLOGE("module out of package: device id = %u, offset = %lu, size = %lu",
                  hdrU32(m.header, modfield::moduleId),
                  static_cast<unsigned long>(hdrU32(m.header, modfield::offset)),
                  static_cast<unsigned long>(hdrU32(m.header, modfield::size)));
            return false;
        }
        if (m.crc != hdrU32(m.header, modfield::dataCrc)) {
            KLOGE("crc32 check failed for package header: 0x%08x vs 0x%08x",
                  hdrU32(m.header, modfield::dataCrc), m.crc);
            return false;
        }
        modules_.push_back(m.header);
    }
    // By here every module has passed, so camera_ is unset only when no module carries
    // camModuleId_.
    if (!camera_) {
        KLOGE("could not find camera package");
        return false;
    }
    cameraLog.flush();
    if (!cameraOk) return false;
    valid_ = true;
    return true;
}

bool PkgUg::verifyIfNeeded(int failureLevel) {
    // An already valid package is not read again; a failure is logged at the caller's level.
    if (valid_ || verify()) return true;
    logPrint(failureLevel, "firmware invalid");
    return false;
}

} // namespace korvel
