/*
 * Produces the single-chip package for a named chip from a file the user supplied. A file whose
 * name already contains the chip is copied whole into the output directory. Any other file is
 * walked as packages laid end to end: each header is checked for CRC, magic, size, name prefix and
 * version before its chip field is compared. The matching package's bytes are copied out through
 * OutputFile, and every failure logs and returns an empty string.
 */
#include "korvel/upgrade/chip_package.h"

#include "korvel/base/file_reader.h"
#include "korvel/log/log.h"
#include "korvel/upgrade/package_format.h"
#include "korvel/upgrade/package_io.h"

#include <filesystem>
#include <system_error>

namespace korvel {
namespace {

// Bytes moved per read/write step when one package is copied out of a bundle (0x40000 = 262144).
constexpr size_t kBundleChunk = 0x40000;

// Returns the destination without copying when it already is the source, by text or by sameFile,
// so a package already in outDir is handed back as is; a failed copy gives an empty string.
std::string copyWhole(const std::string& file, const std::string& fileName, const std::string& outDir) {
    const std::string result = outDir + fileName;
    if (result == file || sameFile(result, file)) return result;
    std::error_code ec;
    std::filesystem::copy_file(file, result, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
        KLOGE("open output file failed: %s", result.c_str());
        return {};
    }
    return result;
}

} // namespace

std::string extractChipPackage(const std::string& file, const std::string& chip, const std::string& outDir) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        KLOGW("file does not exist: %s", file.c_str());
        return {};
    }
    const std::string fileName = pathFileName(file);
    // The name alone decides this case: the header is not read, so a wrongly named file is copied
    // unchecked.
    if (fileName.find(chip) != std::string::npos) return copyWhole(file, fileName, outDir);

    FileReader in(file);
    const std::optional<uint64_t> fileSize = in.size();
    if (!in.isOpen() || !fileSize) {
        KLOGE("read error");
        return {};
    }
    // Each step moves past at least one header, so the walk ends within fileSize / 256 steps.
    uint64_t offset = 0;
    while (offset < *fileSize) {
        PkgHeader h{};
        if (!in.readAt(offset, h.data(), h.size())) {
            KLOGE("read error");
            return {};
        }
        // Every field below is read only after the header's own CRC matches.
        if (storedHdrCrc(h) != computeHdrCrc(h)) {
            KLOGE("crc32 check failed for package header: 0x%08x vs 0x%08x", storedHdrCrc(h),
                  computeHdrCrc(h));
            return {};
        }
        const uint64_t pkgSize = hdrU32(h, pkgfield::pkgSize);
        // pkgSize at least the header size guarantees the offset moves forward, and offset +
        // pkgSize within the file keeps the copy inside it; both terms fit easily in uint64_t, so
        // the sum cannot wrap.
        if (hdrU32(h, pkgfield::magic) != kPkgMagic || pkgSize < kPkgHeaderSize ||
            offset + pkgSize > *fileSize) {
            KLOGE("package header error or size error, 0x%08x %d", hdrU32(h, pkgfield::magic),
                  static_cast<int>(*fileSize));
            return {};
        }
        // Every header in the bundle must agree with the bundle's name: model "X" and variant "Y"
        // require a file name starting with "X_Y_All".
        const std::string prefix = hdrText(h, pkgfield::model) + "_" + hdrText(h, pkgfield::variant) + "_All";
        if (fileName.rfind(prefix, 0) != 0) {
            KLOGE("file name invalid: %s", fileName.c_str());
            return {};
        }
        const std::string version = versionText(hdrU32(h, pkgfield::version));
        // Searched in the whole path, not only the file name.
        if (file.find(version) == std::string::npos) {
            KLOGE("version in file name: %s", fileName.c_str());
            KLOGE("version in pkg header: %s", version.c_str());
            return {};
        }
        if (hdrText(h, pkgfield::chip) == chip) {
            std::string outName = fileName;
            // find cannot miss here, since the name starts with the prefix, which contains "All":
            // "X_Y_All_1.0.bin" with chip "C" becomes "X_Y_C_1.0.bin".
            outName.replace(outName.find("All"), 3, chip);
            // The chip text comes from the camera; it must not lead the output out of the directory.
            if (chip.find_first_of("/\\") != std::string::npos) {
                KLOGE("file name invalid: %s", outName.c_str());
                return {};
            }
            const std::string output = outDir + outName;
            // Refuses to write the output over the bundle being read.
            if (sameFile(output, file)) {
                KLOGE("open output file failed: %s", output.c_str());
                return {};
            }
            OutputFile out(output);
            if (!out.isOpen()) {
                KLOGE("open output file failed: %s", output.c_str());
                return {};
            }
            // Copies exactly this package's bytes, header included, starting at its offset in the
            // bundle.
            out.copyFrom(in, offset, pkgSize, kBundleChunk);
            if (out.readFailed()) {
                KLOGE("read error");
                return {};
            }
            // A failed close is reported as a failed write.
            if (!out.close()) {
                KLOGE("write file failed: %s", output.c_str());
                return {};
            }
            return output;
        }
        offset += pkgSize;
    }
    // No header named the chip; the walk ended without a log line.
    return {};
}

} // namespace korvel
