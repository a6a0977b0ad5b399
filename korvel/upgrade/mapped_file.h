#pragma once
// A file mapped read-only, for data read once from front to back: pages behind the reader can be let go, so
// the file does not stay resident as a whole.
#include <cstddef>
#include <cstdint>
#include <string>

namespace korvel {

class MappedFile {
public:
    explicit MappedFile(const std::string& path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // False when the file cannot be opened or mapped (an empty file maps to no bytes and is fine).
    bool ok() const { return ok_; }
    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    // The bytes below `position` will not be read again.
    void doneBelow(size_t position);

private:
    bool ok_ = false;
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t released_ = 0;
};

} // namespace korvel
