// Frame handling throughput of a video-frame download: the handler's checks, its CRC-32 over each frame and
// the copy into the frame's slot, against zlib's crc32 alone over the same frames. The handler must never be
// the bottleneck of a download: the goal is at least 0.8 times the speed of the bare checksum.
// Frames are full 256 KiB packets of a 64 MiB range; each figure is the best of several rounds, in real time.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>
#include <zlib.h>

#include "korvel/Log.h"
#include "korvel/base/bytes.h"
#include "korvel/upgrade/frame_reception.h"

namespace {

using korvel::kDownloadPackLen;
using korvel::kFrameHeaderSize;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kPackets = 256;
constexpr int kRounds = 8;

void quietSink(int, const char*, va_list, void*) {}

std::vector<std::vector<uint8_t>> makeFrames() {
    std::vector<std::vector<uint8_t>> frames(kPackets);
    uint32_t x = 12345;
    for (uint32_t i = 0; i < kPackets; ++i) {
        auto& f = frames[i];
        f.resize(kFrameHeaderSize + kDownloadPackLen);
        for (size_t k = kFrameHeaderSize; k < f.size(); ++k) {
            x = x * 1664525u + 1013904223u;
            f[k] = static_cast<uint8_t>(x >> 24);
        }
        korvel::putLe32(&f[0], i + 1);
        korvel::putLe32(&f[8], kDownloadPackLen);
        korvel::putLe32(&f[4], static_cast<uint32_t>(::crc32(0, f.data(), static_cast<uInt>(f.size()))));
    }
    return frames;
}

double megabytesPerSecond(size_t bytes, Clock::duration d) {
    return static_cast<double>(bytes) / 1e6 / std::chrono::duration<double>(d).count();
}

} // namespace

int main() {
    dev_set_log_handler(quietSink, nullptr);
    const auto frames = makeFrames();
    const size_t bytes = frames.size() * frames.front().size();

    korvel::DownloadState announced;
    announced.state = korvel::kDownloadStreaming;
    announced.fileLen = kPackets * kDownloadPackLen;
    announced.packLen = kDownloadPackLen;

    auto bestHandler = Clock::duration::max();
    auto bestCrc = Clock::duration::max();
    uLong sink = 0;
    for (int round = 0; round < kRounds; ++round) {
        korvel::FrameReception rx;
        if (!rx.prepare(announced)) return 1;
        const auto t0 = Clock::now();
        for (const auto& f : frames)
            rx.handleFrame(f.data(), f.size());
        const auto t1 = Clock::now();
        if (rx.advanceDoneSeq() != kPackets) {
            std::fprintf(stderr, "frames were refused\n");
            return 1;
        }
        bestHandler = std::min(bestHandler, t1 - t0);

        const auto c0 = Clock::now();
        for (const auto& f : frames)
            sink ^= ::crc32(0, f.data(), static_cast<uInt>(f.size()));
        bestCrc = std::min(bestCrc, Clock::now() - c0);
    }
    const double handler = megabytesPerSecond(bytes, bestHandler);
    const double crc = megabytesPerSecond(bytes, bestCrc);
    std::printf("frames: %u x %u bytes, best of %d rounds\n", kPackets, kDownloadPackLen + 12u, kRounds);
    std::printf("frame handler (checks, CRC-32, slot copy): %8.1f MB/s\n", handler);
    std::printf("zlib crc32 alone:                          %8.1f MB/s\n", crc);
    std::printf("ratio: %.2f (goal >= 0.80)%s\n", handler / crc, sink == 1 ? " " : "");
    return 0;
}
