// Measures ferry's frame filling for a download with the host's packet length (0x40000 bytes): the time one
// frame takes (copy and CRC-32 over the whole frame) against the 10 ms the streaming thread leaves between
// frames, and the loading of the range on the first packet. Runs ferry's code on the build machine; the
// camera's ARM core is slower by a factor the figure must leave room for.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <linux/usb/g_uvc.h>

#include "ferry/ferry.h"
#include "ferry/seams.h"

namespace {

using Clock = std::chrono::steady_clock;

int ignoreCommand(void*, const char*) {
    return 0;
}

double microseconds(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

} // namespace

int main() {
    namespace fs = std::filesystem;
    std::string dir = (fs::temp_directory_path() / "ferry-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) return 1;
    fs::create_directories(fs::path(dir) / "log");
    constexpr uint32_t kPackLen = 0x40000;
    constexpr size_t kFileSize = 60 * size_t{kPackLen}; // 15 MiB of the 16 MiB buffer, in full packets
    {
        std::vector<char> bytes(kFileSize);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i * 2654435761u >> 24);
        std::ofstream(fs::path(dir) / "log/src", std::ios::binary).write(bytes.data(), bytes.size());
    }
    ferry_set_root(dir.c_str());
    ferry_set_shell(ignoreCommand, nullptr);
    ferry_reset();

    uvc_request_data request{};
    request.length = 60;
    request.data[0] = 0;
    request.data[9] = kPackLen & 0xFF;
    request.data[10] = (kPackLen >> 8) & 0xFF;
    request.data[11] = (kPackLen >> 16) & 0xFF;
    std::copy_n("/log/src", 9, reinterpret_cast<char*>(request.data + 13));
    UG_UVC_MIN_EventExtensionUnitData(4, &request);

    std::vector<uint8_t> frame(1843200);
    for (int i = 0; i < 5; ++i)
        ferry_fill_frame(frame.data(), frame.size()); // the idle frames of the session
    const auto loadStart = Clock::now();
    ferry_fill_frame(frame.data(), frame.size()); // loads the range, then the first packet
    const auto load = Clock::now() - loadStart;

    constexpr int kFrames = 600; // ten passes over the 60 packets
    std::vector<double> perFrame;
    perFrame.reserve(kFrames);
    for (int i = 0; i < kFrames; ++i) {
        const auto start = Clock::now();
        const int size = ferry_fill_frame(frame.data(), frame.size());
        perFrame.push_back(microseconds(Clock::now() - start));
        if (size != static_cast<int>(kPackLen + 12)) {
            std::fprintf(stderr, "unexpected frame of %d bytes\n", size);
            return 1;
        }
    }
    std::sort(perFrame.begin(), perFrame.end());
    const double median = perFrame[perFrame.size() / 2];
    const double p99 = perFrame[perFrame.size() * 99 / 100];
    std::printf("range load (%zu bytes, first packet included): %.0f us\n", kFileSize, microseconds(load));
    std::printf(
        "frame fill (%u data bytes): median %.1f us, p99 %.1f us (%.0f MB/s), %.1f%% of the 10 ms pace\n",
        kPackLen, median, p99, (kPackLen + 12) / median, median / 100.0);

    ferry_reset();
    ferry_set_shell(nullptr, nullptr);
    ferry_set_root(nullptr);
    fs::remove_all(dir);
    return 0;
}
