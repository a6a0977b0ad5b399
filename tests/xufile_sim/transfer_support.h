#pragma once
// Helpers of the resource transfer tests: a temporary directory, file contents, and a recorder of the file
// callbacks (which run on the device's loop thread).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "korvel/Device.h"

namespace korvel::test {

// A directory of its own under the system's temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    // Names of the entries in the directory, sorted.
    std::vector<std::string> entries() const;

private:
    std::string dir_;
};

std::vector<uint8_t> randomBytes(size_t n, uint32_t seed);
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::optional<std::vector<uint8_t>> readFile(const std::string& path);

class FileCallbacks {
public:
    void attach(Device& device);
    // Waits (real time) until `count` download results / upload values arrived.
    bool waitDownloads(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    bool waitUploadEnd(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    std::vector<std::pair<unsigned, int>> downloads() const;
    std::vector<int> uploads() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<unsigned, int>> downloads_;
    std::vector<int> uploads_;
};

} // namespace korvel::test
