/*
 * Maps a whole file read-only and private, so a reader can walk its bytes in place. doneBelow then
 * hands back the pages the reader has passed, which keeps resident memory near the reader's
 * position instead of the file size.
 */
#include "korvel/upgrade/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvel {

MappedFile::MappedFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size >= 0) {
        size_ = static_cast<size_t>(st.st_size);
        // mmap refuses a zero length, so an empty file counts as ok and data() stays null.
        if (size_ == 0) {
            ok_ = true;
        } else {
            void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
            if (p != MAP_FAILED) {
                data_ = static_cast<uint8_t*>(p);
                ::madvise(p, size_, MADV_SEQUENTIAL);
                ok_ = true;
            }
        }
    }
    ::close(fd);
}

MappedFile::~MappedFile() {
    if (data_ != nullptr) ::munmap(data_, size_);
}

void MappedFile::doneBelow(size_t position) {
    if (data_ == nullptr) return;
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    // The start of the mapping is page-aligned, so rounding down keeps madvise on whole pages.
    // With 4096-byte pages, position 10000 gives 8192.
    const size_t end = position / page * page;
    // released_ only grows, so a call with a smaller position changes nothing.
    if (end <= released_) return;
    // A private read-only mapping of a file: dropped pages come back from the file if touched again.
    ::madvise(data_ + released_, end - released_, MADV_DONTNEED);
    released_ = end;
}

} // namespace korvel
