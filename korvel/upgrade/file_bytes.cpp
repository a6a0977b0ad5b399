#include "korvel/upgrade/file_bytes.h"

#include <cstdio>
#include <memory>

namespace korvel {

namespace {
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
} // namespace

bool readFileBytes(const std::string& path, std::vector<uint8_t>& out) {
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f || std::fseek(f.get(), 0, SEEK_END) != 0) return false;
    const long size = std::ftell(f.get());
    if (size < 0 || std::fseek(f.get(), 0, SEEK_SET) != 0) return false;
    out.resize(static_cast<size_t>(size));
    if (size > 0 && std::fread(out.data(), 1, out.size(), f.get()) != out.size()) return false;
    // A file that grew while it was read is read again by the caller's next attempt, not half-taken.
    return std::fgetc(f.get()) == EOF;
}

bool writeFileBytes(const std::string& path, const uint8_t* data, size_t len) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool wrote = len == 0 || std::fwrite(data, 1, len, f) == len;
    return std::fclose(f) == 0 && wrote;
}

} // namespace korvel
