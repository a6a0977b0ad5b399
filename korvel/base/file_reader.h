#pragma once
// Read-only access to a file at explicit offsets, for formats that are walked by position (firmware
// packages).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace korvel {

// The chunk size in which files are read for checksums and copies.
inline constexpr size_t kFileChunk = 4096;

class FileReader {
public:
    // Opens a regular file; anything else (directory, FIFO, device) leaves the reader closed.
    explicit FileReader(const std::string& path);
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // Current size of the file; empty when it cannot be told.
    std::optional<uint64_t> size() const;
    // Reads exactly `len` bytes at `offset`; false on a read error or when the file ends first.
    bool readAt(uint64_t offset, void* out, size_t len) const;
    // Hands [offset, offset + length) to `sink` in order, `chunk` bytes at a time (the last piece may be
    // shorter). False when a read fails or the file ends before the range does; the sink has then seen only a
    // prefix.
    bool forEachChunk(uint64_t offset, uint64_t length, size_t chunk,
                      const std::function<void(const uint8_t*, size_t)>& sink) const;

private:
    int fd_ = -1;
};

} // namespace korvel
