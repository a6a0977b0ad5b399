#pragma once
// The 60-byte blocks of resource file transfer over the extension unit. Downloads use selector 4; uploads use
// selector 3 (selector 5 on product type 2). Multi-byte fields are little-endian. The two directions cover
// different bytes with their CRC-16: a download data block from its type byte on, an upload data block from
// its packet number on.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvel {

constexpr size_t kXuFileBlockSize = 60;
using XuFileBlock = std::array<uint8_t, kXuFileBlockSize>;

// File bytes per data block, both directions.
constexpr size_t kXuFileChunk = 51;
// Longest camera path of a download request (bytes 7-58) and of an upload announce (bytes 7-57).
constexpr size_t kDownloadPathMax = 51;
constexpr size_t kUploadPathMax = 50;

// Block types (byte 0).
constexpr uint8_t kXuFileRequest = 0; // download request / upload announce (host)
constexpr uint8_t kXuFileFinish = 1;  // finish (host); information (camera, download)
constexpr uint8_t kXuFileData = 2;    // download data (camera)
constexpr uint8_t kXuFileResend = 3;  // download resend (host)
constexpr uint8_t kXuFileUpData = 4;  // upload data (host)

// Upload states the camera reports.
constexpr uint8_t kUploadReceiving = 1;
constexpr uint8_t kUploadComplete = 2;

// Byte 1 of the information block when the camera has the file.
constexpr uint8_t kDownloadFilePresent = 1;

// Ends a transfer in either direction.
XuFileBlock finishBlock();

// Download request: width, height, quality and the camera path (at most kDownloadPathMax characters; the
// caller checks).
XuFileBlock downloadRequestBlock(uint16_t width, uint16_t height, uint16_t quality, std::string_view path);

struct DownloadInfo {
    uint8_t type = 0;
    uint8_t state = 0;
    uint32_t packets = 0; // bytes 2-5
    uint32_t size = 0;
    uint16_t chunk = 0; // bytes 10-11
    uint32_t crc32 = 0;
    std::string name; // bytes 16-59, up to the first zero
};
DownloadInfo parseDownloadInfo(const XuFileBlock& block);

struct DownloadData {
    uint8_t type = 0;
    uint32_t packet = 0;
    uint16_t crc = 0;
    uint16_t length = 0;
    const uint8_t* data = nullptr; // bytes 9 on
};
DownloadData parseDownloadData(const XuFileBlock& block);
// CRC-16 of a download data block: bytes 0 .. 8+n with bytes 5-6 taken as 0. n must be at most kXuFileChunk.
uint16_t downloadDataCrc(const XuFileBlock& block, size_t n);
// The received data block sent back with type 3 and the packet number the host expects.
XuFileBlock resendBlock(const XuFileBlock& received, uint32_t expected);

// Upload announce: file size, the chunk size 51 and the camera path (at most kUploadPathMax characters; the
// caller checks).
XuFileBlock uploadAnnounceBlock(uint32_t size, std::string_view path);
// Upload data block with n <= kXuFileChunk bytes.
XuFileBlock uploadDataBlock(uint32_t packet, const uint8_t* data, size_t n);
// CRC-16 of an upload data block: bytes 1 .. 8+n with bytes 5-6 taken as 0. n must be at most kXuFileChunk.
uint16_t uploadDataCrc(const XuFileBlock& block, size_t n);

struct UploadState {
    uint8_t state = 0;
    uint32_t done = 0; // last packet number received in order
    uint32_t size = 0;
};
UploadState parseUploadState(const XuFileBlock& block);

} // namespace korvel
