// Feeds arbitrary frames to the video-frame handler of a download in progress. The first bytes choose the
// range (length and packet size); the rest is a sequence of frames, each preceded by a flag byte and a 16-bit
// size. With bit 0 of the flag set the frame's CRC field is filled in correctly, so that the later checks and
// the slot copy are reached as well. After every frame the worker's pass runs over the stored slots.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "korvel/Log.h"
#include "korvel/base/bytes.h"
#include "korvel/base/crc.h"
#include "korvel/upgrade/frame_reception.h"

namespace {

void quietSink(int, const char*, va_list, void*) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        dev_set_log_handler(quietSink, nullptr);
        return true;
    }();
    (void)quiet;
    if (size < 3) return 0;
    korvel::DownloadState announced;
    announced.state = korvel::kDownloadStreaming;
    announced.fileLen = korvel::getLe16(data);
    announced.packLen = data[2] % 64 + 1;
    korvel::FrameReception rx;
    if (!rx.prepare(announced)) return 0;
    size_t at = 3;
    while (at + 3 <= size) {
        const uint8_t flags = data[at];
        const size_t n = std::min<size_t>(korvel::getLe16(data + at + 1), size - at - 3);
        at += 3;
        // An exact-size heap copy, so that the sanitizer sees any read past the frame.
        std::vector<uint8_t> frame(data + at, data + at + n);
        at += n;
        if ((flags & 1) && frame.size() >= korvel::kFrameHeaderSize) {
            korvel::putLe32(&frame[4], 0);
            korvel::putLe32(&frame[4], korvel::crc32(frame.data(), frame.size()));
        }
        rx.handleFrame(frame.data(), frame.size());
        const uint32_t done = rx.advanceDoneSeq();
        if (done > rx.total() || rx.rcvdMax() > rx.total()) std::abort();
    }
    // Every stored packet has the length its place in the range demands.
    for (uint32_t seq = 1; seq <= rx.total(); ++seq) {
        uint32_t len = 0;
        if (!rx.packetData(seq, len)) continue;
        const uint32_t expected =
            seq < rx.total() ? announced.packLen : announced.fileLen - (rx.total() - 1) * announced.packLen;
        if (len != expected) std::abort();
    }
    return 0;
}
