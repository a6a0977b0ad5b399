// Feeds arbitrary bytes as a firmware package file to verification and to every operation that reads a
// verified package. The first input byte chooses which checksums the harness makes right before writing the
// file, so that mutated inputs get past the CRC and MD5 checks to the layout checks behind them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "korvel/Log.h"
#include "korvel/base/bytes.h"
#include "korvel/base/crc.h"
#include "korvel/base/md5.h"
#include "korvel/upgrade/package_format.h"
#include "korvel/upgrade/pkg_ug.h"
#include "support/work_dir.h"

namespace {

void quietSink(int, const char*, va_list, void*) {}

void reseal(std::vector<uint8_t>& b, size_t at) {
    if (at + 256 <= b.size()) korvel::putLe32(&b[at + 252], korvel::crc32(&b[at], 252));
}

void setMd5(std::vector<uint8_t>& b, size_t field, uint64_t from, uint64_t to) {
    if (from > to || to > b.size() || field + 16 > b.size()) return;
    const korvel::Md5Digest d = korvel::md5(b.data() + from, static_cast<size_t>(to - from));
    std::copy(d.begin(), d.end(), b.begin() + static_cast<std::ptrdiff_t>(field));
}

// Makes the checksums of the camera package at `cam` (bounded by `end`) right, innermost first.
void fixCamera(std::vector<uint8_t>& b, size_t cam, uint64_t end) {
    if (cam + 256 > end) return;
    const uint64_t count = korvel::getLe32(&b[cam + 12]);
    for (uint64_t i = 0; i < count && cam + 256 * (i + 2) <= end; ++i) {
        const size_t h = cam + 256 * (i + 1);
        const uint64_t off = korvel::getLe32(&b[h + 8]), size = korvel::getLe32(&b[h + 4]);
        setMd5(b, h + 68, cam + off, cam + off + size);
        reseal(b, h);
    }
    setMd5(b, cam + 20, cam + korvel::getLe32(&b[cam + 4]), cam + korvel::getLe32(&b[cam + 8]));
    reseal(b, cam);
}

void fixPackage(std::vector<uint8_t>& b, uint8_t mode) {
    if (b.size() < 256) return;
    const uint64_t count = korvel::getLe32(&b[12]);
    for (uint64_t k = 1; k <= count && 256 * (k + 1) <= b.size(); ++k) {
        const size_t h = 256 * k;
        const uint64_t off = korvel::getLe32(&b[h + 8]), size = korvel::getLe32(&b[h + 4]);
        if ((mode & 4) && off + size <= b.size()) fixCamera(b, static_cast<size_t>(off), off + size);
        if ((mode & 2) && off + size <= b.size())
            korvel::putLe32(&b[h + 68], korvel::crc32(b.data() + off, static_cast<size_t>(size)));
        if (mode & 2) reseal(b, h);
    }
    if (mode & 1) {
        setMd5(b, 56, korvel::getLe32(&b[4]), b.size());
        reseal(b, 0);
    }
}

// The name the package header asks for, when its texts can be part of a file name.
std::string nameFor(const std::vector<uint8_t>& b, bool ugsys) {
    if (b.size() < 256) return "short.bin";
    korvel::PkgHeader h{};
    std::copy(b.begin(), b.begin() + 256, h.begin());
    const std::string name =
        std::string(ugsys ? "Ugsys_" : "") + korvel::hdrText(h, korvel::pkgfield::model) + "_" +
        korvel::hdrText(h, korvel::pkgfield::variant) + "_" + korvel::hdrText(h, korvel::pkgfield::chip) +
        "_" + korvel::versionText(korvel::hdrU32(h, korvel::pkgfield::version)) + ".bin";
    for (char c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return "odd_name.bin";
    return name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dev_set_log_handler(quietSink, nullptr);
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    std::vector<uint8_t> bytes(data + 1, data + size);
    fixPackage(bytes, mode);
    const bool ugsys = (mode & 8) != 0;

    const std::string dir = korvel::fuzz::workDir() + "/";
    korvel::fuzz::emptyDir(dir);
    const std::string path = dir + nameFor(bytes, ugsys);
    korvel::fuzz::writeFile(path, bytes.data(), bytes.size());
    Device::DevInfo info;
    info.productName = (mode & 16) ? "Zelvix_wren2" : "Zelvix_kite_3P";
    korvel::PkgUg pkg(path, info, ugsys ? 1 : 0);
    if (pkg.verify()) {
        std::vector<uint32_t> offsets;
        pkg.generateFwHeader(dir + "fwheader.bin", offsets);
        for (uint32_t o : offsets)
            if (o > pkg.pkgSize()) std::abort();
        pkg.extractUpdaterFs(dir + "ugfs.bin");
        if (pkg.generateUgsysFwPackage() && !ugsys) {
            // What we generate from a valid package must itself be valid.
            korvel::PkgUg generated(pkg.ugsysPath(), info, 1);
            if (!generated.verify()) std::abort();
        }
        pkg.generatePackage({0, 1, 2, 3}, {0, 0, 5}, dir + "reduced_SSC336Q.bin");
    }
    return 0;
}
