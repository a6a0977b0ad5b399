/*
 * Packs the selector-4 request block and unpacks the state block at fixed little-endian offsets.
 * Also matches the state's truncated path against the requested one, and reads and checksums the
 * 12-byte frame header.
 */
#include "korvel/upgrade/frame_records.h"

#include <algorithm>
#include <cstring>

#include "korvel/base/bytes.h"
#include "korvel/base/crc.h"

namespace korvel {

platform::XuBlock encodeDownloadRequest(const DownloadRequest& request) {
    platform::XuBlock block{};
    block[0] = request.req;
    putLe32(&block[1], request.offsetOrRestartSeq);
    putLe32(&block[5], request.len);
    putLe32(&block[9], request.packLen);
    const size_t n = std::min(request.path.size(), kDownloadRequestPathMax);
    std::memcpy(&block[13], request.path.data(), n); // the rest stays zero: the NUL
    return block;
}

DownloadState decodeDownloadState(const platform::XuBlock& block) {
    DownloadState state;
    state.state = block[0];
    state.startSeq = getLe32(&block[1]);
    state.fileLen = getLe32(&block[5]);
    state.offset = getLe32(&block[9]);
    state.packLen = getLe32(&block[13]);
    const char* text = reinterpret_cast<const char*>(&block[17]);
    state.path.assign(text, strnlen(text, kDownloadStatePathBytes));
    return state;
}

// For example, a 50-byte request matches a state path equal to its first 43 bytes, while a 40-byte
// request must match exactly.
bool downloadPathMatches(const std::string& statePath, const std::string& requested) {
    if (statePath == requested) return true;
    return requested.size() > kDownloadStatePathBytes &&
           statePath == requested.substr(0, kDownloadStatePathBytes);
}

FrameHeader readFrameHeader(const uint8_t* frame) {
    return FrameHeader{getLe32(frame), getLe32(frame + 4), getLe32(frame + 8)};
}

// The crc field at bytes 4..7 is fed to the CRC as four zero bytes, so the frame itself is never
// modified.
uint32_t frameCrc(const uint8_t* frame, size_t size) {
    static constexpr uint8_t kZeroField[4] = {0, 0, 0, 0};
    uint32_t crc = crc32(frame, 4);
    crc = crc32(kZeroField, 4, crc);
    return crc32(frame + 8, size - 8, crc);
}

} // namespace korvel
