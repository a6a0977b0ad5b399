// Feeds arbitrary bytes as a bundle of packages to the chip-package extraction. The first input byte chooses
// whether the harness makes each header's CRC right, so that mutated inputs reach the size and name checks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "korvel/Log.h"
#include "korvel/base/bytes.h"
#include "korvel/base/crc.h"
#include "korvel/upgrade/chip_package.h"

namespace {

void quietSink(int, const char*, va_list, void*) {}

// A private directory for the files of one fuzzing process, removed when the process exits.
struct WorkDir {
    WorkDir() {
        // Memory-backed when there is one: a disk-backed directory makes every run wait for the file system.
        std::error_code ec;
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        std::string pattern = (base / "korvel-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path = pattern + "/";
    }
    ~WorkDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

const std::string& workDir() {
    static const WorkDir dir;
    return dir.path;
}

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
    const std::string dir = workDir();
    const std::string path = dir + "Zelvix_kite_3P_std_All_1.6.1.1.bin";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    const char* chip = (mode & 2) ? "SSC336Q" : "Hi3516CV500";
    std::filesystem::create_directories(dir + "out");
    const std::string result = korvel::extractChipPackage(path, chip, dir + "out/");
    if (!result.empty()) {
        // The extracted package is a whole package of the bundle: header first, inside the bundle's size.
        std::error_code ec;
        const uintmax_t got = std::filesystem::file_size(result, ec);
        if (ec || got < 256 || got > bytes.size()) std::abort();
    }
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir + "out", ec))
        std::filesystem::remove(entry.path(), ec);
    return 0;
}
