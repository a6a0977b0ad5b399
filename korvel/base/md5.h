#pragma once
// MD5 (RFC 1321) through OpenSSL's EVP interface: in memory, incrementally, and over byte ranges of files.
//
//   Md5Digest d = md5(buf, len);                          // whole buffer
//   Md5 h; h.update(a, n); h.update(b, m); d = h.finish(); // pieces
//   std::optional<Md5Digest> f = md5File(path, offset, length); // a file range, read in 4096-byte chunks
//   std::string text = md5Hex(d);                          // 32 lower-case hexadecimal digits
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace korvel {

// The standard 16-byte digest, byte 0 first.
using Md5Digest = std::array<uint8_t, 16>;

// Incremental MD5. After finish() the object starts over, ready for a new message.
class Md5 {
public:
    Md5();
    ~Md5();
    Md5(const Md5&) = delete;
    Md5& operator=(const Md5&) = delete;
    Md5(Md5&& other) noexcept;
    Md5& operator=(Md5&& other) noexcept;

    void update(const void* data, size_t len);
    Md5Digest finish();
    // Digest of what was fed so far, leaving the running state untouched (more bytes may follow).
    Md5Digest peek() const;

private:
    void* ctx_ = nullptr; // EVP_MD_CTX
};

Md5Digest md5(const void* data, size_t len);

// 32 lower-case hexadecimal digits, two per byte, zero-filled.
std::string md5Hex(const Md5Digest& digest);

// Reads to the end of the file.
inline constexpr uint64_t kToFileEnd = std::numeric_limits<uint64_t>::max();

// MD5 of `length` bytes of the file starting at `offset` (kToFileEnd: to the end of the file), read in chunks
// of 4096 bytes. Empty when the file cannot be opened or ends before the range does.
std::optional<Md5Digest> md5File(const std::string& path, uint64_t offset = 0, uint64_t length = kToFileEnd);

} // namespace korvel
