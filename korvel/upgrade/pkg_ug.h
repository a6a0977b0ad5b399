#pragma once
// A firmware package file: a 256-byte header, one 256-byte header per module, then the modules' data. The
// camera module (id camModuleId()) holds a camera package (PkgCam) of packets.
//
// A package is a file the user picked: verify() bounds every header field against the file before any data is
// read, and every operation below runs verify() first when the package has not passed it yet. Failures return
// false (or an empty path) after logging one line; nothing throws. Typical use:
//
//   PkgUg pkg(fwDir + name, devInfo, 0);
//   if (!pkg.verify()) ...;
//   pkg.generateUgsysFwPackage();            // writes fwDir + "Ugsys_" + name
//   std::vector<uint32_t> offsets;
//   pkg.generateFwHeader(fwDir + "fwheader.bin", offsets);
#include "korvel/Device.h"
#include "korvel/upgrade/package_format.h"
#include "korvel/upgrade/pkg_cam.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korvel {

class PkgUg {
public:
    // `ugsys` 1 opens the file as an upgrade-system package (its name then starts with "Ugsys_"). Only the
    // model string (`productName`) of `devInfo` is used here: it decides camModuleId(). Reads nothing.
    PkgUg(std::string path, const Device::DevInfo& devInfo, int ugsys);
    ~PkgUg();
    PkgUg(const PkgUg&) = delete;
    PkgUg& operator=(const PkgUg&) = delete;

    // Checks the file name against the header (name prefix, version text), the header CRC, magic and size,
    // the MD5 of the data area, every module header and the CRC-32 of its data, then the camera package.
    bool verify();

    // Writes a package holding the modules listed in `moduleIds` (every module with a listed id, in list
    // order) to `output`. When `packetIds` is not empty and the camera module is listed, the camera module is
    // reduced to those packets (generateCameraModule, through the temporary file output + ".cam_temp"); the
    // camera module's data always comes from that file, so listing it with no packets fails.
    bool generatePackage(const std::vector<uint32_t>& moduleIds, const std::vector<uint32_t>& packetIds,
                         const std::string& output);

    // Writes the upgrade-system package next to this one: the camera module with packet 0 and the chip's
    // updater packet, named "Ugsys_" + this file's name. A package opened as an upgrade-system package
    // succeeds at once.
    bool generateUgsysFwPackage();
    // Path generateUgsysFwPackage() writes.
    std::string ugsysPath() const;

    // Writes the header skeleton (what a camera cannot rebuild by patching: the package and module headers,
    // each non-camera module's data, the camera package's own headers). Module header copies carry the
    // piece's place in the skeleton (`skelOffset`, `skelSize`) with a fresh `hdrCrc`; the package header is
    // copied as read. Appends to `offsets` the package position of every camera packet that does not start
    // the camera data area, in packet order, then `pkgSize`.
    bool generateFwHeader(const std::string& output, std::vector<uint32_t>& offsets);

    // Copies the chip's updater file system packet (the last camera packet with its id) to `output`.
    bool extractUpdaterFs(const std::string& output);

    const std::string& path() const { return path_; }
    bool valid() const { return valid_; }
    int ugsys() const { return ugsys_; }
    uint32_t camModuleId() const { return camModuleId_; }
    // The 256-byte package header as read (zero before verify() read it).
    const PkgHeader& header() const { return header_; }
    // Module headers in file order (filled by verify()).
    const std::vector<PkgHeader>& modules() const { return modules_; }
    // The camera package, present once verify() found the camera module.
    const PkgCam* camera() const { return camera_.get(); }

    uint32_t version() const { return hdrU32(header_, pkgfield::version); }
    uint32_t pkgSize() const { return hdrU32(header_, pkgfield::pkgSize); }
    uint32_t dataOffset() const { return hdrU32(header_, pkgfield::dataOffset); }
    uint8_t socVersion() const { return header_[pkgfield::socVersion]; }
    std::string model() const { return hdrText(header_, pkgfield::model); }
    std::string variant() const { return hdrText(header_, pkgfield::variant); }
    std::string chip() const { return hdrText(header_, pkgfield::chip); }
    std::string buildType() const { return hdrText(header_, pkgfield::buildType); }
    int buildTypeCode() const { return korvel::buildTypeCode(buildType()); }
    // The name a package file with this header must start with: ["Ugsys_"] model_variant_chip.
    std::string namePrefix() const;

private:
    bool verifyIfNeeded(int failureLevel);
    bool checkContents(const class FileReader& file, uint64_t fileSize);

    std::string path_;
    Device::DevInfo devInfo_;
    int ugsys_;
    uint32_t camModuleId_;
    PkgHeader header_{};
    std::vector<PkgHeader> modules_;
    std::unique_ptr<PkgCam> camera_;
    bool valid_ = false;
};

} // namespace korvel
