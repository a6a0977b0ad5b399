/*
 * Holds a read-only descriptor on a regular file and reads byte ranges at absolute offsets with
 * pread, so reads never depend on a shared file position. readAt loops until every requested byte
 * has arrived. forEachChunk builds on it to stream a range through one reused buffer into a
 * callback.
 */
#include "korvel/base/file_reader.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace korvel {

FileReader::FileReader(const std::string& path) {
    // Non-blocking open so that a FIFO picked by mistake cannot hang us; only regular files are read.
    do {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd_ < 0 && errno == EINTR);
    struct stat st {};
    // When fstat fails, the file is not regular, or O_NONBLOCK cannot be cleared, the descriptor
    // is closed and the reader stays closed. Reads on an open reader are blocking.
    if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) ||
                     ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK) != 0)) {
        ::close(fd_);
        fd_ = -1;
    }
}

FileReader::~FileReader() {
    if (fd_ >= 0) ::close(fd_);
}

std::optional<uint64_t> FileReader::size() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || st.st_size < 0) return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
}

bool FileReader::readAt(uint64_t offset, void* out, size_t len) const {
    if (fd_ < 0) return false;
    auto* p = static_cast<uint8_t*>(out);
    while (len > 0) {
        // pread takes a signed off_t, so offsets past INT64_MAX cannot be expressed. The check
        // runs each round because offset grows.
        if (offset > static_cast<uint64_t>(INT64_MAX)) return false;
        const ssize_t n = ::pread(fd_, p, len, static_cast<off_t>(offset));
        // A read interrupted by a signal is retried with the same arguments.
        if (n < 0 && errno == EINTR) continue;
        // Zero means the file ended before len bytes. The call then fails, even though out may
        // already hold part of the data.
        if (n <= 0) return false;
        p += n;
        len -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

bool FileReader::forEachChunk(uint64_t offset, uint64_t length, size_t chunk,
                              const std::function<void(const uint8_t*, size_t)>& sink) const {
    // A zero chunk would never advance the loop, so it is rejected up front.
    if (chunk == 0) return false;
    // The buffer is sized to the smaller of length and chunk. A 100-byte range allocates 100
    // bytes, and length 0 returns true without calling sink.
    std::vector<uint8_t> buf(length < chunk ? static_cast<size_t>(length) : chunk);
    while (length > 0) {
        const size_t n = length < chunk ? static_cast<size_t>(length) : chunk;
        if (!readAt(offset, buf.data(), n)) return false;
        sink(buf.data(), n);
        offset += n;
        length -= n;
    }
    return true;
}

} // namespace korvel
