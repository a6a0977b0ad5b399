/*
 * Reads a firmware package file through a memory map and runs, in a fixed order, the checks on its
 * top header, its module headers and the camera package nested in one module. Each check is
 * recorded in a Checks list, and the first failure stops the walk. inspect fills an Inspection
 * with the package fields, the module table and the camera packets as JSON. runPackageCommand
 * prints these as the info or verify view, and diffPackages uses the same inspection to decide
 * whether to build a patch list. A package is valid only when every own check passes and the
 * library's PkgUg::verify also accepts it.
 */
#include "korvelctl/package_file.h"

#include <algorithm>
#include <cstdio>

#include "korvel/base/crc.h"
#include "korvel/base/md5.h"
#include "korvel/device/identity.h"
#include "korvel/upgrade/mapped_file.h"
#include "korvel/upgrade/package_format.h"
#include "korvel/upgrade/patch_list_builder.h"
#include "korvel/upgrade/pkg_ug.h"

namespace korvelctl {
namespace {

using korvel::hdrU32;
using korvel::kPkgHeaderSize;
using korvel::PkgHeader;

// Formats a value as 0x plus eight lowercase hex digits, e.g. 255 gives "0x000000ff". Sixteen
// bytes hold those ten characters and the terminator.
std::string hex32(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

// The checks in the order a camera's upgrade runs them; `field` names the header field a failure points at.
class Checks {
public:
    // Records one row and returns `passed`, so callers chain checks with || and return at the
    // first false. failed_ keeps only the first failing field, and an empty failed_ is how callers
    // tell that every check so far passed.
    bool add(const std::string& name, const std::string& field, bool passed, const std::string& detail = {}) {
        rows_.push_back(
            {{"check", name}, {"field", field}, {"result", passed ? "ok" : "FAILED"}, {"detail", detail}});
        if (!passed && failed_.empty()) failed_ = field;
        return passed;
    }
    const Json& rows() const { return rows_; }
    const std::string& firstFailedField() const { return failed_; }

private:
    Json rows_ = Json::array();
    std::string failed_;
};

// Copies the header-sized block at `offset` into `header`, and returns false when fewer than
// kPkgHeaderSize bytes remain. The bound is tested as a subtraction after the offset > size guard,
// so offset + kPkgHeaderSize is never formed and cannot wrap.
bool headerAt(const korvel::MappedFile& file, uint64_t offset, PkgHeader& header) {
    if (offset > file.size() || file.size() - offset < kPkgHeaderSize) return false;
    std::copy_n(file.data() + offset, kPkgHeaderSize, header.begin());
    return true;
}

bool crcOk(const PkgHeader& h) {
    return korvel::storedHdrCrc(h) == korvel::computeHdrCrc(h);
}

std::string crcDetail(const PkgHeader& h) {
    return "stored " + hex32(korvel::storedHdrCrc(h)) + ", computed " + hex32(korvel::computeHdrCrc(h));
}

// The camera package inside the module at [offset, offset + size): its header, then every packet.
void checkCamera(const korvel::MappedFile& file, uint64_t offset, uint64_t size, Checks& checks,
                 Json& packets) {
    // A header that does not fit in the module or in the file stops here. Each later check runs
    // only after the one before it has passed.
    PkgHeader h{};
    if (!checks.add("camera package header present", "camera.size",
                    size >= kPkgHeaderSize && headerAt(file, offset, h)))
        return;
    if (!checks.add("camera package header CRC-32", "camera.hdrCrc", crcOk(h), crcDetail(h))) return;
    if (!checks.add("camera package magic", "camera.magic",
                    hdrU32(h, korvel::camfield::magic) == korvel::kCamPkgMagic,
                    hex32(hdrU32(h, korvel::camfield::magic))))
        return;
    // The header fields are widened to 64 bits, so the products and sums below, such as
    // kPkgHeaderSize * (count + 1), are computed in 64 bits.
    const uint64_t count = hdrU32(h, korvel::camfield::moduleCount);
    const uint64_t dataOffset = hdrU32(h, korvel::camfield::dataOffset);
    const uint64_t pkgSize = hdrU32(h, korvel::camfield::pkgSize);
    // The packet headers follow the camera header, so the data must start after count + 1 headers.
    // E.g. with 3 packets the expected offset is 4 * kPkgHeaderSize.
    if (!checks.add("camera packet count", "camera.moduleCount", count <= korvel::kMaxPkgEntries,
                    std::to_string(count)) ||
        !checks.add("camera data offset", "camera.dataOffset", dataOffset == kPkgHeaderSize * (count + 1),
                    std::to_string(dataOffset) + ", expected " +
                        std::to_string(kPkgHeaderSize * (count + 1))) ||
        !checks.add("camera package size", "camera.pkgSize", dataOffset <= pkgSize && pkgSize <= size,
                    std::to_string(pkgSize) + " in a module of " + std::to_string(size)))
        return;
    // Hashes the camera data from dataOffset to pkgSize, relative to the module's start. The
    // checks above hold dataOffset <= pkgSize, so the length is not negative.
    const korvel::Md5Digest digest = korvel::md5(file.data() + offset + dataOffset, pkgSize - dataOffset);
    if (!checks.add("camera data MD5", "camera.md5", digest == korvel::hdrMd5(h, korvel::camfield::md5),
                    korvel::md5Hex(digest)))
        return;
    // covered sums every packet size so far. Keeping it within the data area rejects packets whose
    // total claims more bytes than the data holds, even when each packet alone fits.
    uint64_t covered = 0;
    for (uint64_t i = 0; i < count; ++i) {
        const std::string at = "packet[" + std::to_string(i) + "].";
        PkgHeader p{};
        // Packet i's header is the (i + 1)th after the camera header.
        headerAt(file, offset + kPkgHeaderSize * (i + 1), p);
        if (!checks.add(at + "header CRC-32", at + "hdrCrc", crcOk(p), crcDetail(p))) return;
        const uint64_t pOffset = hdrU32(p, korvel::packetfield::offset);
        const uint64_t pSize = hdrU32(p, korvel::packetfield::size);
        covered += pSize;
        if (!checks.add(at + "inside the camera package", at + "offset/size",
                        pOffset >= dataOffset && pOffset + pSize <= pkgSize &&
                            covered <= pkgSize - dataOffset,
                        "offset " + std::to_string(pOffset) + ", size " + std::to_string(pSize)))
            return;
        const korvel::Md5Digest pd = korvel::md5(file.data() + offset + pOffset, pSize);
        if (!checks.add(at + "data MD5", at + "dataMd5",
                        pd == korvel::hdrMd5(p, korvel::packetfield::dataMd5), korvel::md5Hex(pd)))
            return;
        // A packet is listed only after all its checks pass, so a failure leaves only the earlier
        // packets in the list.
        packets.push_back(
            {{"id", hdrU32(p, korvel::packetfield::packetId)}, {"offset", pOffset}, {"size", pSize}});
    }
}

// What inspect fills: the top header fields, one row per module and one per camera packet. The
// arrays hold only the entries that were checked before a failure stopped the walk.
struct Inspection {
    Json package = Json::object();
    Json modules = Json::array();
    Json packets = Json::array();
    Checks checks;
};

// Stops at the first failing check and leaves in `in` whatever was gathered up to that point. The
// caller learns of a failure only through in.checks.firstFailedField().
void inspect(const std::string& path, Inspection& in) {
    Checks& checks = in.checks;
    korvel::MappedFile file(path);
    PkgHeader h{};
    if (!checks.add("file readable", "file", file.ok(), path) ||
        !checks.add("package header present", "file.size", headerAt(file, 0, h),
                    std::to_string(file.size()) + " bytes"))
        return;
    // The fields are recorded before the header CRC is checked, so the info view still shows what
    // a damaged header claims.
    const std::string model = korvel::hdrText(h, korvel::pkgfield::model);
    const std::string variant = korvel::hdrText(h, korvel::pkgfield::variant);
    const std::string chip = korvel::hdrText(h, korvel::pkgfield::chip);
    const uint32_t version = hdrU32(h, korvel::pkgfield::version);
    const uint64_t moduleCount = hdrU32(h, korvel::pkgfield::moduleCount);
    const uint64_t dataOffset = hdrU32(h, korvel::pkgfield::dataOffset);
    const uint64_t pkgSize = hdrU32(h, korvel::pkgfield::pkgSize);
    in.package = {{"model", model},
                  {"variant", variant},
                  {"chip", chip},
                  {"version", korvel::versionText(version)},
                  {"build type", korvel::hdrText(h, korvel::pkgfield::buildType)},
                  {"soc version", h[korvel::pkgfield::socVersion]},
                  {"size", pkgSize},
                  {"modules", moduleCount},
                  {"data offset", dataOffset},
                  {"md5", korvel::md5Hex(korvel::hdrMd5(h, korvel::pkgfield::md5))}};

    const std::string name = korvel::pathFileName(path);
    // Ugsys_ file names carry that prefix ahead of model_variant_chip. E.g. for model M, variant V
    // and chip C, a name must begin with "Ugsys_M_V_C" or with "M_V_C".
    const bool ugsys = name.rfind("Ugsys_", 0) == 0;
    const std::string prefix = std::string(ugsys ? "Ugsys_" : "") + model + "_" + variant + "_" + chip;
    // For the version, only its presence somewhere in the name is checked, not its position.
    if (!checks.add("file name starts with model_variant_chip", "model/variant/chip",
                    name.rfind(prefix, 0) == 0, "expected " + prefix) ||
        !checks.add("file name holds the version", "version",
                    name.find(korvel::versionText(version)) != std::string::npos,
                    "expected " + korvel::versionText(version)) ||
        !checks.add("package header CRC-32", "hdrCrc", crcOk(h), crcDetail(h)) ||
        !checks.add("package magic", "magic", hdrU32(h, korvel::pkgfield::magic) == korvel::kPkgMagic,
                    hex32(hdrU32(h, korvel::pkgfield::magic))) ||
        !checks.add("package size equals the file size", "pkgSize", pkgSize == file.size(),
                    std::to_string(pkgSize) + " vs " + std::to_string(file.size())) ||
        !checks.add("module count", "moduleCount", moduleCount <= korvel::kMaxPkgEntries,
                    std::to_string(moduleCount)) ||
        !checks.add("data offset follows the module headers", "dataOffset",
                    dataOffset == kPkgHeaderSize * (moduleCount + 1) && dataOffset <= file.size(),
                    std::to_string(dataOffset) + ", expected " +
                        std::to_string(kPkgHeaderSize * (moduleCount + 1))))
        return;
    // The MD5 covers the file from dataOffset to its end. pkgSize == file.size() and dataOffset <=
    // file.size() were checked above, so this range lies inside the map.
    const korvel::Md5Digest digest = korvel::md5(file.data() + dataOffset, file.size() - dataOffset);
    if (!checks.add("data area MD5", "md5", digest == korvel::hdrMd5(h, korvel::pkgfield::md5),
                    korvel::md5Hex(digest)))
        return;

    // The module whose id matches the model's camera module id holds the camera package. If
    // several modules match, the last one is kept.
    const uint32_t cameraId = korvel::camModuleIdForModel(model);
    uint64_t covered = 0;
    // -1 marks that no camera module was seen. The offset is stored signed, so the marker cannot
    // be mistaken for offset 0.
    int64_t cameraAt = -1;
    uint64_t cameraSize = 0;
    // k counts from 1 because header 0 is the package header. Module k's header sits at k *
    // kPkgHeaderSize, while the row names use k - 1.
    for (uint64_t k = 1; k <= moduleCount; ++k) {
        const std::string at = "module[" + std::to_string(k - 1) + "].";
        PkgHeader m{};
        headerAt(file, kPkgHeaderSize * k, m);
        if (!checks.add(at + "header CRC-32", at + "hdrCrc", crcOk(m), crcDetail(m))) return;
        const uint64_t offset = hdrU32(m, korvel::modfield::offset);
        const uint64_t size = hdrU32(m, korvel::modfield::size);
        covered += size;
        if (!checks.add(at + "inside the package", at + "offset/size",
                        offset >= dataOffset && offset + size <= file.size() &&
                            covered <= file.size() - dataOffset,
                        "offset " + std::to_string(offset) + ", size " + std::to_string(size)))
            return;
        // Modules are checked with a CRC-32 of their data, while camera packets are checked with
        // an MD5.
        const uint32_t crc = korvel::crc32(file.data() + offset, size);
        if (!checks.add(at + "data CRC-32", at + "dataCrc", crc == hdrU32(m, korvel::modfield::dataCrc),
                        "stored " + hex32(hdrU32(m, korvel::modfield::dataCrc)) + ", computed " + hex32(crc)))
            return;
        const uint32_t id = hdrU32(m, korvel::modfield::moduleId);
        if (id == cameraId) {
            cameraAt = static_cast<int64_t>(offset);
            cameraSize = size;
        }
        in.modules.push_back({{"id", id}, {"offset", offset}, {"size", size}, {"camera", id == cameraId}});
    }
    if (!checks.add("camera module present", "moduleId", cameraAt >= 0,
                    "module id " + std::to_string(cameraId)))
        return;
    // The camera checks add rows to the same list, so a camera failure becomes the package's first
    // failed field.
    checkCamera(file, static_cast<uint64_t>(cameraAt), cameraSize, checks, in.packets);
}

// The library's own verification, which a camera upgrade runs: korvelctl's list above must agree with it.
bool libraryAccepts(const std::string& path, const std::string& model) {
    // Only the product name is filled in, taken from the inspected header. PkgUg's last argument
    // is 1 for Ugsys_ files, using the same prefix test as the name check.
    Device::DevInfo info;
    info.productName = model;
    korvel::PkgUg pkg(path, info, korvel::pathFileName(path).rfind("Ugsys_", 0) == 0 ? 1 : 0);
    return pkg.verify();
}

// The patch list a camera holding OLD applies to become NEW, segmented at NEW's camera packets as an upgrade
// segments it.
ExitCode diffPackages(Output& out, const std::string& oldPath, const std::string& newPath,
                      const std::string& outPath) {
    // OLD is only opened here to check that it can be read and to learn its size. NEW must pass
    // both korvelctl's checks and the library's before any file is written.
    korvel::MappedFile oldFile(oldPath);
    if (!oldFile.ok()) return out.fail(kExitFailed, "cannot read " + oldPath);
    Inspection in;
    inspect(newPath, in);
    if (!in.checks.firstFailedField().empty() ||
        !libraryAccepts(newPath, in.package.value("model", std::string())))
        return out.fail(kExitFailed, newPath + " is not a valid package (see `package verify`)");
    Device::DevInfo info;
    info.productName = in.package.value("model", std::string());
    // generateFwHeader writes a skeleton file next to OUT and fills `offsets`. Only the offsets
    // are used, so the skeleton is removed whether or not it was made.
    korvel::PkgUg pkg(newPath, info, korvel::pathFileName(newPath).rfind("Ugsys_", 0) == 0 ? 1 : 0);
    std::vector<uint32_t> offsets;
    const std::string skeleton = outPath + ".fwheader";
    const bool headerOk = pkg.generateFwHeader(skeleton, offsets);
    std::remove(skeleton.c_str());
    if (!headerOk) return out.fail(kExitFailed, "cannot read the camera packets of " + newPath);
    // A camera reads as many bytes of its flash as the new package holds: an old image of another length is
    // cut or padded with zeros to that length, and the list applies to that image.
    const uint64_t newSize = in.package.value("size", uint64_t{0});
    std::string image = oldPath;
    const std::string fitted = outPath + ".old";
    // E.g. an old image of 1000 bytes against a 1200-byte package is copied whole and padded with
    // 200 zeros, while one of 1500 bytes keeps only its first 1200.
    if (oldFile.size() != newSize) {
        std::vector<uint8_t> bytes(oldFile.data(),
                                   oldFile.data() + std::min<uint64_t>(oldFile.size(), newSize));
        bytes.resize(newSize, 0);
        std::FILE* f = std::fopen(fitted.c_str(), "wb");
        // Counts as written only when fwrite wrote every byte.
        const bool written = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        if (f) std::fclose(f);
        if (!written) {
            std::remove(fitted.c_str());
            return out.fail(kExitFailed, "cannot write " + fitted);
        }
        image = fitted;
    }
    const bool built = korvel::buildPatchList(image, newPath, outPath, offsets, korvel::PatchListOptions{});
    // The fitted copy is removed whether or not the build succeeded.
    if (image == fitted) std::remove(fitted.c_str());
    if (!built)
        return out.fail(kExitFailed,
                        "cannot build the patch list into " + outPath +
                            " (a list larger than the package is refused; see --log-level error)");
    // Reopens OUT only to report its size.
    korvel::MappedFile written(outPath);
    const Json doc{{"old", oldPath},
                   {"new", newPath},
                   {"patch list", outPath},
                   {"size", written.size()},
                   {"old image fitted to", image == fitted ? Json(newSize) : Json()},
                   {"segment ends", offsets}};
    out.result(doc, formatRecord(doc));
    return kExitOk;
}

} // namespace

// Applies only the header-present, CRC and magic checks, not the full walk.
std::string packageVersionText(const std::string& path) {
    korvel::MappedFile file(path);
    PkgHeader h{};
    if (!file.ok() || !headerAt(file, 0, h) || !crcOk(h) ||
        hdrU32(h, korvel::pkgfield::magic) != korvel::kPkgMagic)
        return {};
    return korvel::versionText(hdrU32(h, korvel::pkgfield::version));
}

ExitCode runPackageCommand(Output& out, const Invocation& inv) {
    if (inv.name == "diff") {
        if (inv.values.size() != 3) return out.fail(kExitUsage, "package diff takes OLD NEW OUT");
        return diffPackages(out, inv.values[0], inv.values[1], inv.values[2]);
    }
    // Every subcommand but diff takes one file. Only "verify" prints the check table; any other
    // name prints the info view.
    if (inv.values.size() != 1) return out.fail(kExitUsage, "package " + inv.name + " takes one FILE");
    Inspection in;
    inspect(inv.values.front(), in);
    const bool ownChecksPass = in.checks.firstFailedField().empty();
    // The library runs only when korvelctl's own checks pass, so a file that fails them is never
    // handed to PkgUg.
    const bool valid =
        ownChecksPass && libraryAccepts(inv.values.front(), in.package.value("model", std::string()));
    // When only the library refuses, a row with field "-" is added. That row becomes the first
    // failed field shown in the verdict.
    if (ownChecksPass && !valid)
        in.checks.add("library verification", "-", false, "see --log-level warning for the reason");
    const Json verdict = valid ? Json("valid") : Json("invalid: " + in.checks.firstFailedField());

    if (inv.name == "verify") {
        Json doc{{"file", inv.values.front()}, {"valid", valid}, {"checks", in.checks.rows()}};
        if (!valid) doc["failed field"] = in.checks.firstFailedField();
        out.result(doc, formatTable({"CHECK", "FIELD", "RESULT", "DETAIL"},
                                    {"check", "field", "result", "detail"}, in.checks.rows()) +
                            "package " + verdict.get<std::string>());
        return valid ? kExitOk : kExitFailed;
    }
    Json doc{{"file", inv.values.front()},
             {"package", in.package},
             {"modules", in.modules},
             {"packets", in.packets},
             {"valid", valid}};
    if (!valid) doc["failed field"] = in.checks.firstFailedField();
    std::string text =
        formatRecord(Json{{"file", inv.values.front()}, {"package", in.package}, {"status", verdict}});
    // Each table is printed only when it has rows.
    if (!in.modules.empty())
        text += "\nmodules:\n" + formatTable({"ID", "OFFSET", "SIZE", "CAMERA"},
                                             {"id", "offset", "size", "camera"}, in.modules);
    if (!in.packets.empty())
        text += "\ncamera packets:\n" +
                formatTable({"ID", "OFFSET", "SIZE"}, {"id", "offset", "size"}, in.packets);
    out.result(doc, text);
    return valid ? kExitOk : kExitFailed;
}

} // namespace korvelctl
