#pragma once
// Helpers of the resource transfer tests: directory listings, file contents, and a recorder of the file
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
#include "support/temp_dir.h"

#include "support/random_bytes.h"

namespace korvel::test {

// Names of the entries in the directory, sorted.
std::vector<std::string> entriesOf(const TempDir& dir);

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
