#include "korvel/upgrade/pkg_ug.h"

#include "korvel/base/file_reader.h"
#include "korvel/log/log.h"
#include "korvel/upgrade/package_io.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace korvel {

PkgUg::PkgUg(std::string path, const Device::DevInfo& devInfo, int ugsys)
    : path_(std::move(path)), devInfo_(devInfo), ugsys_(ugsys),
      camModuleId_(camModuleIdForModel(devInfo.productName)) {}

PkgUg::~PkgUg() = default;

std::string PkgUg::namePrefix() const {
    return std::string(ugsys_ != 0 ? "Ugsys_" : "") + model() + "_" + variant() + "_" + chip();
}

std::string PkgUg::ugsysPath() const {
    return pathDirPart(path_) + "Ugsys_" + pathFileName(path_);
}

bool PkgUg::verify() {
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
    if (fileName.rfind(namePrefix(), 0) != 0) {
        KLOGE("file name invalid: %s", fileName.c_str());
        return false;
    }
    const std::string version = versionText(this->version());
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
    if (hdrU32(header_, pkgfield::magic) != kPkgMagic || pkgSize() != *fileSize || !layoutOk) {
        KLOGE("package header error or size error, 0x%08x %lu", hdrU32(header_, pkgfield::magic),
              static_cast<unsigned long>(*fileSize));
        return false;
    }

    Md5 md5;
    if (!digestFileRange(file, dataOffset(), *fileSize - dataOffset(), &md5, nullptr)) {
        KLOGE("file seek or read failed: %s", path_.c_str());
        return false;
    }
    const Md5Digest computed = md5.finish();
    if (computed != hdrMd5(header_, pkgfield::md5)) {
        KLOGW("md5 check failed: %s vs %s", md5Hex(computed).c_str(),
              md5Hex(hdrMd5(header_, pkgfield::md5)).c_str());
        return false;
    }

    if (!checkModules(file, *fileSize)) return false;
    if (!camera_) {
        KLOGE("could not find camera package");
        return false;
    }
    if (!camera_->verify()) return false;
    valid_ = true;
    return true;
}

bool PkgUg::checkModules(const FileReader& file, uint64_t fileSize) {
    const uint32_t moduleCount = hdrU32(header_, pkgfield::moduleCount);
    // Modules are disjoint pieces of the data area; together they cannot be larger than it. The bound keeps a
    // hostile header from sending us over the same bytes again and again.
    const uint64_t area = fileSize - dataOffset();
    uint64_t covered = 0;
    for (uint32_t k = 1; k <= moduleCount; ++k) {
        PkgHeader m{};
        if (!file.readAt(kPkgHeaderSize * k, m.data(), m.size())) {
            KLOGE("file seek or read failed: %s", path_.c_str());
            return false;
        }
        if (storedHdrCrc(m) != computeHdrCrc(m)) {
            KLOGE("crc32 check failed for package header: 0x%08x vs 0x%08x", storedHdrCrc(m),
                  computeHdrCrc(m));
            return false;
        }
        const uint32_t id = hdrU32(m, modfield::moduleId);
        const uint64_t offset = hdrU32(m, modfield::offset);
        const uint64_t size = hdrU32(m, modfield::size);
        covered += size;
        if (offset < dataOffset() || offset + size > fileSize || covered > area) {
            KLOGE("module out of package: device id = %u, offset = %lu, size = %lu", id,
                  static_cast<unsigned long>(offset), static_cast<unsigned long>(size));
            return false;
        }
        uint32_t crc = 0;
        if (!digestFileRange(file, offset, size, nullptr, &crc)) {
            KLOGE("file seek or read failed: %s", path_.c_str());
            return false;
        }
        if (crc != hdrU32(m, modfield::dataCrc)) {
            KLOGE("crc32 check failed for package header: 0x%08x vs 0x%08x", hdrU32(m, modfield::dataCrc),
                  crc);
            return false;
        }
        modules_.push_back(m);
        if (id == camModuleId_) camera_ = std::make_unique<PkgCam>(this, offset, size);
    }
    return true;
}

bool PkgUg::verifyIfNeeded(int failureLevel) {
    if (valid_ || verify()) return true;
    logPrint(failureLevel, "firmware invalid");
    return false;
}

} // namespace korvel
