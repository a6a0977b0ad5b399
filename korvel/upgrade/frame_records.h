#pragma once
// Files carried in video frames: the frame header, the download request written to extension-unit selector 4
// and the download state read from it. All integers are 32-bit little-endian.
#include <cstddef>
#include <cstdint>
#include <string>

#include "korvel/platform/platform.h"

namespace korvel {

// Frame: seq (1-based), crc (CRC-32 of the whole frame with this field zero), len, then len data bytes.
constexpr size_t kFrameHeaderSize = 12;
// The largest frame the stream carries; packLen + 12 must fit in it.
constexpr size_t kMaxStreamFrameSize = 1382400;
// The packet size the host always asks for.
constexpr uint32_t kDownloadPackLen = 0x40000;

enum DownloadReq : uint8_t {
    kDownloadReqStart = 0,
    kDownloadReqStop = 1,
    kDownloadReqFinish = 2,
    kDownloadReqRestart = 3,
    kDownloadReqGenerate = 5, // start once the camera has generated the file
};

enum DownloadStateCode : uint8_t {
    kDownloadIdle = 0,
    kDownloadStreaming = 1,
    kDownloadFinished = 2,
    kDownloadWriteFailed = 3, // the host's own mark: the received file could not be written
    kDownloadSourceFailed = 5,
    kDownloadGenerating = 7,
};

// The request's path: bytes 13..59, NUL-terminated.
constexpr size_t kDownloadRequestPathMax = 46;
// The state's path: bytes 17..59.
constexpr size_t kDownloadStatePathBytes = 43;

struct DownloadRequest {
    uint8_t req = kDownloadReqStart;
    uint32_t offsetOrRestartSeq = 0; // start: byte offset; restart: first packet to send again
    uint32_t len = 0;                // 0: up to the end of the file
    uint32_t packLen = 0;
    std::string path; // cut to kDownloadRequestPathMax
};

platform::XuBlock encodeDownloadRequest(const DownloadRequest& request);

struct DownloadState {
    uint8_t state = kDownloadIdle;
    uint32_t startSeq = 0;
    uint32_t fileLen = 0;
    uint32_t offset = 0;
    uint32_t packLen = 0;
    std::string path; // up to the first NUL of its 43 bytes
};

DownloadState decodeDownloadState(const platform::XuBlock& block);

// Whether the state's path names the requested one: equal, or the requested path cut to the 43 bytes the
// state can carry.
bool downloadPathMatches(const std::string& statePath, const std::string& requested);

struct FrameHeader {
    uint32_t seq = 0;
    uint32_t crc = 0;
    uint32_t len = 0;
};

// Reads the header of a frame of at least kFrameHeaderSize bytes.
FrameHeader readFrameHeader(const uint8_t* frame);

// CRC-32 of a frame (size ≥ kFrameHeaderSize) taken with its crc field as zero, without changing the frame.
uint32_t frameCrc(const uint8_t* frame, size_t size);

} // namespace korvel
