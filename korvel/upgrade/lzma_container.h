#pragma once
// The compressed upload container for files the camera decompresses itself: the bytes "lzma", the LZMA2
// dictionary-size property byte, the raw length (32-bit little-endian), then a raw LZMA2 stream with its end
// marker, encoded at preset level 5.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvel {

inline constexpr size_t kLzmaContainerHeaderLen = 9;
inline constexpr uint8_t kLzmaContainerMagic[4] = {'l', 'z', 'm', 'a'};

// Encodes into a buffer as large as the input: data that does not shrink is refused. Empty on failure, with
// the encoder's code in `lzmaError` when it was the encoder that refused.
std::optional<std::vector<uint8_t>> lzmaContainerEncode(const uint8_t* data, size_t len,
                                                        int* lzmaError = nullptr);

// Reads a container back; the stream must end exactly at the end of the bytes and yield exactly the raw
// length, which may not exceed maxRawLen. Empty with a reason in `why` otherwise.
std::optional<std::vector<uint8_t>> lzmaContainerDecode(const uint8_t* data, size_t len, size_t maxRawLen,
                                                        std::string* why = nullptr);

// Writes the container of the source file to the destination: true, or false after a log line.
bool compressFile(const std::string& srcPath, const std::string& dstPath);

} // namespace korvel
