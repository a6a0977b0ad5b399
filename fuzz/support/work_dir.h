// The private directory a fuzz target keeps its files in, one per fuzzing process. It is memory-backed where
// the system has one (a disk-backed directory makes every run wait for the file system) and removed with
// everything in it when the process exits.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace korvel::fuzz {

namespace detail {

struct WorkDir {
    WorkDir() {
        std::error_code ec;
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        std::string pattern = (base / "korvel-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path = pattern;
    }
    ~WorkDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;
    std::string path;
};

} // namespace detail

// The directory's path, without a closing slash; made on the first call.
inline const std::string& workDir() {
    static const detail::WorkDir dir;
    return dir.path;
}

// `name` inside the work directory.
inline std::string workPath(const std::string& name) {
    return workDir() + "/" + name;
}

// Removes everything inside `dir` and keeps the directory itself (made when it is missing), so that one run
// never sees the files of the run before.
inline void emptyDir(const std::string& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        std::filesystem::remove_all(entry.path(), ec);
}

// Writes `size` bytes to `path`, replacing what was there; false when the file cannot be written.
inline bool writeFile(const std::string& path, const void* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && written;
}

} // namespace korvel::fuzz
