// Feeds arbitrary camera blocks to resource file transfer over the extension unit. The first input byte picks
// the transfer (bit 0: upload, else download; bit 1: a ".jpg" rather than an ".mp4" camera file; bit 2: a
// local file exists first; bit 3: a thumbnail); the rest are the 60-byte blocks the camera answers reads
// with, in order. Once they are used up every read fails. Writes succeed unless bit 4 is set, which makes
// every seventh write fail.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "korvel/Log.h"
#include "korvel/base/clock.h"
#include "korvel/link/xu_file_transfer.h"
#include "support/work_dir.h"

namespace {

void quietSink(int, const char*, va_list, void*) {}

class FuzzCamera : public korvel::XuPort {
public:
    FuzzCamera(const uint8_t* data, size_t size, bool failingWrites)
        : data_(data), size_(size), failingWrites_(failingWrites) {}
    int get(uint8_t, uint8_t* block60) override {
        if (size_ - pos_ < 60) return -1;
        std::memcpy(block60, data_ + pos_, 60);
        pos_ += 60;
        return 0;
    }
    int set(uint8_t, const uint8_t*) override { return failingWrites_ && ++writes_ % 7 == 0 ? -1 : 0; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    bool failingWrites_;
    int writes_ = 0;
};

// The local file of an upload, and the old copy of a download: 102 bytes, two full packets.
std::vector<uint8_t> localBytes() {
    std::vector<uint8_t> bytes(102);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool once = [] {
        dev_set_log_handler(quietSink, nullptr);
        // Every wait of a transfer passes in a moment; so do its time limits.
        korvel::Clock::setTimeScaleForTesting(1e-6);
        return true;
    }();
    (void)once;
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    FuzzCamera camera(data + 1, size - 1, (mode & 0x10) != 0);
    korvel::fuzz::emptyDir(korvel::fuzz::workDir());
    const std::string local = korvel::fuzz::workPath("resource");
    if (mode & 0x5) {
        const std::vector<uint8_t> bytes = localBytes();
        korvel::fuzz::writeFile(local, bytes.data(), bytes.size());
    }
    const std::string cameraPath = mode & 0x2 ? "/app/private/mask0.jpg" : "/app/private/loop0.mp4";
    std::atomic<int> state{0};
    if (mode & 0x1) {
        korvel::xuFileUpload(camera, 3, local, cameraPath, {}, state);
    } else {
        korvel::xuFileDownload(camera, local, cameraPath, (mode & 0x8) != 0, state);
    }
    // A download never leaves anything but the file itself behind.
    for (const auto& entry : std::filesystem::directory_iterator(korvel::fuzz::workDir()))
        if (entry.path().filename() != "resource") std::abort();
    return 0;
}
