#pragma once
// File plumbing shared by the package operations: one-read digests of a file range and a checked output file.
#include "korvel/base/file_reader.h"
#include "korvel/base/md5.h"
#include "korvel/upgrade/package_format.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace korvel {

// Feeds [offset, offset + length) of the file, read once in `chunk`-byte pieces, into the MD5 and/or CRC-32
// given (either may be null). False when the file ends first or a read fails.
bool digestFileRange(const FileReader& file, uint64_t offset, uint64_t length, Md5* md5, uint32_t* crc,
                     size_t chunk = kFileChunk);

// An output file created (or truncated) on open. Writes are checked; the first failure sticks.
class OutputFile {
public:
    explicit OutputFile(const std::string& path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool isOpen() const { return file_ != nullptr; }
    bool write(const void* data, size_t len);
    bool writeAt(uint64_t offset, const void* data, size_t len);
    // Copies [offset, offset + length) of `from` to the end of this file in `chunk`-byte pieces, feeding each
    // piece to `md5` when given. Fails with readFailed() set when the source is short.
    bool copyFrom(const FileReader& from, uint64_t offset, uint64_t length, size_t chunk, Md5* md5 = nullptr);
    // Flushes and closes; false when any write failed.
    bool close();
    bool readFailed() const { return readFailed_; }

private:
    std::FILE* file_ = nullptr;
    bool ok_ = true;
    bool readFailed_ = false;
};

// `length` bytes at `offset` of `source`: one module's data in a package being written.
struct PackagePiece {
    const FileReader* source;
    uint64_t offset;
    uint64_t length;
};

// Writes a package to `output`: `header`, the module headers, then the pieces in order. With `md5Field`, the
// pieces' MD5 goes into that field of the header, which is sealed and written again once the data has
// streamed. False, logged as "open file failed: <output>", `readFailure` (a piece's source ended early) or
// "write file failed: <output>".
bool writePackage(const std::string& output, PkgHeader header, const std::vector<PkgHeader>& moduleHeaders,
                  const std::vector<PackagePiece>& pieces, std::optional<size_t> md5Field,
                  const std::string& readFailure);

// True when both paths name the same existing file (so writing one would destroy the other).
bool sameFile(const std::string& a, const std::string& b);

} // namespace korvel
