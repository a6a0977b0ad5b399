/*
 * Builds and parses the 60-byte blocks exchanged on the extension unit during file transfers. Each
 * builder starts from an all-zero block, sets the type byte and the little-endian fields, and for
 * upload data fills the CRC-16 last, once the payload is in place. The parsers read fixed offsets
 * and copy nothing but the name. One CRC helper serves both directions, which differ only in the
 * first byte they cover.
 */
#include "korvel/link/xu_file_blocks.h"

#include <algorithm>
#include <cstring>

#include "korvel/base/bytes.h"
#include "korvel/base/crc.h"

namespace korvel {
namespace {

// Data payload follows type (1 byte), packet (4), CRC (2) and length (2), so it starts at 9.
constexpr size_t kDataOffset = 9;
constexpr size_t kCrcOffset = 5;
// Request and announce paths start here; in data blocks the same offset holds the length field.
constexpr size_t kPathOffset = 7;
// Name follows the CRC-32 at bytes 12-15 of the information block.
constexpr size_t kInfoNameOffset = 16;

// Copies at most max bytes with no terminator; a shorter path is ended by the block's remaining
// zero bytes, and a longer one is cut.
void putPath(XuFileBlock& block, std::string_view path, size_t max) {
    const size_t n = std::min(path.size(), max);
    std::memcpy(block.data() + kPathOffset, path.data(), n);
}

// CRC-16 over [first, 9 + n) with the CRC field zeroed.
uint16_t dataCrc(const XuFileBlock& block, size_t first, size_t n) {
    // Works on a copy so that a received block keeps the CRC field it is checked against.
    XuFileBlock copy = block;
    copy[kCrcOffset] = 0;
    copy[kCrcOffset + 1] = 0;
    // n is clamped to 51, so end is at most 60; e.g. download n=10 covers bytes 0-18, and upload
    // n=51 covers bytes 1-59.
    const size_t end = kDataOffset + std::min(n, kXuFileChunk);
    return crc16Usb(copy.data() + first, end - first);
}

XuFileBlock dataBlock(uint8_t type, uint32_t packet, const uint8_t* data, size_t n) {
    XuFileBlock block{};
    // Clamped before both the length field and the copy, so the two always agree.
    n = std::min(n, kXuFileChunk);
    block[0] = type;
    putLe32(&block[1], packet);
    putLe16(&block[7], static_cast<uint16_t>(n));
    if (n > 0) std::memcpy(&block[kDataOffset], data, n);
    return block;
}

} // namespace

XuFileBlock finishBlock() {
    XuFileBlock block{};
    block[0] = kXuFileFinish;
    return block;
}

XuFileBlock downloadRequestBlock(uint16_t width, uint16_t height, uint16_t quality, std::string_view path) {
    XuFileBlock block{};
    block[0] = kXuFileRequest;
    putLe16(&block[1], width);
    putLe16(&block[3], height);
    putLe16(&block[5], quality);
    putPath(block, path, kDownloadPathMax);
    return block;
}

DownloadInfo parseDownloadInfo(const XuFileBlock& block) {
    DownloadInfo info;
    info.type = block[0];
    info.state = block[1];
    info.packets = getLe32(&block[2]);
    info.size = getLe32(&block[6]);
    info.chunk = getLe16(&block[10]);
    info.crc32 = getLe32(&block[12]);
    const auto* name = reinterpret_cast<const char*>(&block[kInfoNameOffset]);
    // strnlen is bounded by the 44 remaining bytes, so a name with no zero stops at the block's
    // end.
    info.name.assign(name, strnlen(name, kXuFileBlockSize - kInfoNameOffset));
    return info;
}

DownloadData parseDownloadData(const XuFileBlock& block) {
    DownloadData d;
    d.type = block[0];
    d.packet = getLe32(&block[1]);
    d.crc = getLe16(&block[kCrcOffset]);
    d.length = getLe16(&block[7]);
    // Points into the caller's block: valid only while it lives and until the next read overwrites
    // it.
    d.data = &block[kDataOffset];
    return d;
}

uint16_t downloadDataCrc(const XuFileBlock& block, size_t n) {
    return dataCrc(block, 0, n);
}

XuFileBlock resendBlock(const XuFileBlock& received, uint32_t expected) {
    XuFileBlock block = received;
    // Only type and packet change; the received CRC, length and payload go back as they came.
    block[0] = kXuFileResend;
    putLe32(&block[1], expected);
    return block;
}

XuFileBlock uploadAnnounceBlock(uint32_t size, std::string_view path) {
    XuFileBlock block{};
    block[0] = kXuFileRequest;
    putLe32(&block[1], size);
    putLe16(&block[5], static_cast<uint16_t>(kXuFileChunk));
    putPath(block, path, kUploadPathMax);
    return block;
}

XuFileBlock uploadDataBlock(uint32_t packet, const uint8_t* data, size_t n) {
    XuFileBlock block = dataBlock(kXuFileUpData, packet, data, n);
    // By the time this CRC is computed, type, packet, length and payload are all written and the
    // CRC field is still zero.
    putLe16(&block[kCrcOffset], uploadDataCrc(block, n));
    return block;
}

uint16_t uploadDataCrc(const XuFileBlock& block, size_t n) {
    return dataCrc(block, 1, n);
}

UploadState parseUploadState(const XuFileBlock& block) {
    // State is byte 0, the in-order packet count bytes 1-4, the file size bytes 5-8.
    return UploadState{block[0], getLe32(&block[1]), getLe32(&block[5])};
}

} // namespace korvel
