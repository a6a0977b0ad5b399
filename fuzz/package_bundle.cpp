// Feeds arbitrary bytes as a bundle of packages to the chip-package extraction. The first input byte chooses
// whether the harness makes each header's CRC right, so that mutated inputs reach the size and name checks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "korvel/Log.h"
#include "korvel/base/bytes.h"
#include "korvel/base/crc.h"
#include "korvel/upgrade/chip_package.h"
#include "support/work_dir.h"

namespace {

void quietSink(int, const char*, va_list, void*) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dev_set_log_handler(quietSink, nullptr);
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    std::vector<uint8_t> bytes(data + 1, data + size);
    if (mode & 1) {
        // Walk as the extraction does and reseal each header on the way.
        uint64_t at = 0;
        while (at + 256 <= bytes.size()) {
            korvel::putLe32(&bytes[at + 252], korvel::crc32(&bytes[at], 252));
            const uint64_t next = korvel::getLe32(&bytes[at + 8]);
            if (next < 256) break;
            at += next;
        }
    }
    const std::string path = korvel::fuzz::workPath("Zelvix_kite_3P_std_All_1.6.1.1.bin");
    korvel::fuzz::writeFile(path, bytes.data(), bytes.size());
    const char* chip = (mode & 2) ? "SSC336Q" : "Hi3516CV500";
    const std::string out = korvel::fuzz::workPath("out");
    korvel::fuzz::emptyDir(out);
    const std::string result = korvel::extractChipPackage(path, chip, out + "/");
    if (!result.empty()) {
        // The extracted package is a whole package of the bundle: header first, inside the bundle's size.
        std::error_code ec;
        const uintmax_t got = std::filesystem::file_size(result, ec);
        if (ec || got < 256 || got > bytes.size()) std::abort();
    }
    return 0;
}
