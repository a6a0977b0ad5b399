/*
 * Streams package data through the FileReader chunk interface while checking every write.
 * digestFileRange and OutputFile::copyFrom read a range once and feed each chunk onward.
 * OutputFile keeps its first write failure in ok_, so callers can write freely and check once at
 * close(). readFailed_ stays separate so a short source can be told apart from a failing
 * destination. writePackage uses both: it writes the headers, streams the pieces and then patches
 * the header in place.
 */
#include "korvel/upgrade/package_io.h"

#include "korvel/base/crc.h"
#include "korvel/log/log.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace korvel {

bool digestFileRange(const FileReader& file, uint64_t offset, uint64_t length, Md5* md5, uint32_t* crc,
                     size_t chunk) {
    uint32_t c = 0;
    const bool ok = file.forEachChunk(offset, length, chunk, [&](const uint8_t* data, size_t n) {
        if (md5 != nullptr) md5->update(data, n);
        // Each chunk continues the running CRC from the previous one, starting from 0. If the
        // range ends early, *crc still receives the value over the bytes that were read.
        if (crc != nullptr) c = crc32(data, n, c);
    });
    if (crc != nullptr) *crc = c;
    return ok;
}

OutputFile::OutputFile(const std::string& path) : file_(std::fopen(path.c_str(), "wb")) {}

OutputFile::~OutputFile() {
    if (file_ != nullptr) std::fclose(file_);
}

bool OutputFile::write(const void* data, size_t len) {
    if (file_ == nullptr || !ok_) return false;
    // Once ok_ is false it stays false, and every later write, writeAt and copyFrom returns false
    // at once.
    if (len > 0 && std::fwrite(data, 1, len, file_) != len) ok_ = false;
    return ok_;
}

bool OutputFile::writeAt(uint64_t offset, const void* data, size_t len) {
    if (file_ == nullptr || !ok_) return false;
    if (::fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) {
        ok_ = false;
        return false;
    }
    const bool written = write(data, len);
    // Moving back to the end makes the next write() append after the existing data rather than
    // overwrite it.
    if (::fseeko(file_, 0, SEEK_END) != 0) ok_ = false;
    return written && ok_;
}

bool OutputFile::copyFrom(const FileReader& from, uint64_t offset, uint64_t length, size_t chunk, Md5* md5) {
    if (file_ == nullptr || !ok_) return false;
    const bool read = from.forEachChunk(offset, length, chunk, [&](const uint8_t* data, size_t n) {
        if (md5 != nullptr) md5->update(data, n);
        // The result is not checked here because a failed write leaves ok_ false, and the return
        // value below reports that.
        write(data, n);
    });
    if (!read) readFailed_ = true;
    return read && ok_;
}

bool OutputFile::close() {
    if (file_ == nullptr) return false;
    const bool flushed = std::fclose(file_) == 0;
    // Clearing the handle stops the destructor from closing it again; a second close() returns
    // false.
    file_ = nullptr;
    return ok_ && flushed;
}

bool sameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    const bool same = std::filesystem::equivalent(a, b, ec);
    // If either path does not exist, equivalent reports an error and the answer is false.
    return !ec && same;
}

bool writePackage(const std::string& output, PkgHeader header, const std::vector<PkgHeader>& moduleHeaders,
                  const std::vector<PackagePiece>& pieces, std::optional<size_t> md5Field,
                  const std::string& readFailure) {
    OutputFile out(output);
    if (!out.isOpen()) {
        KLOGE("open file failed: %s", output.c_str());
        return false;
    }
    // Headers first with the digest still unknown; the package header is rewritten once the data has
    // streamed.
    out.write(header.data(), header.size());
    for (const PkgHeader& m : moduleHeaders)
        out.write(m.data(), m.size());
    Md5 md5;
    for (const PackagePiece& piece : pieces)
        out.copyFrom(*piece.source, piece.offset, piece.length, kFileChunk, md5Field ? &md5 : nullptr);
    if (out.readFailed()) {
        KLOGE("%s", readFailure.c_str());
        return false;
    }
    if (md5Field) {
        setHdrMd5(header, *md5Field, md5.finish());
        sealHeader(header);
        // If this rewrite fails, ok_ becomes false and close() below reports it as a write
        // failure.
        out.writeAt(0, header.data(), header.size());
    }
    if (!out.close()) {
        KLOGE("write file failed: %s", output.c_str());
        return false;
    }
    return true;
}

} // namespace korvel
