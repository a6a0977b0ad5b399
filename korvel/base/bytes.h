/*
 * Reads and writes fixed-width integers, floats and raw bytes in a stated byte order, independent
 * of the host's. The free get/put functions work on a raw pointer whose bounds the caller has
 * already checked. ByteWriter appends fields in call order to a vector that take() hands over.
 * ByteReader walks a buffer with a cursor; after the first overrun the cursor sits at the end and
 * ok() stays false, so every later read fails too.
 */
#pragma once
// Explicit little- and big-endian access to wire buffers: no packed structs are cast over bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace korvel {

inline uint16_t getLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t getLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
// The low word comes from the first four bytes and the high word from the next four: 01 00 00 00
// 02 00 00 00 gives 0x0000000200000001.
inline uint64_t getLe64(const uint8_t* p) { return getLe32(p) | (static_cast<uint64_t>(getLe32(p + 4)) << 32); }
inline uint16_t getBe16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t getBe32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

inline void putLe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void putLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void putLe64(uint8_t* p, uint64_t v) {
    putLe32(p, static_cast<uint32_t>(v));
    putLe32(p + 4, static_cast<uint32_t>(v >> 32));
}
inline void putBe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
// Writes byte i from the top down, so 0x12345678 is written as 12 34 56 78.
inline void putBe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * (3 - i)));
}

// Appends fields to a growing byte vector.
class ByteWriter {
public:
    ByteWriter() = default;
    explicit ByteWriter(size_t reserve) { buf_.reserve(reserve); }

    ByteWriter& u8(uint8_t v) {
        buf_.push_back(v);
        return *this;
    }
    ByteWriter& le16(uint16_t v) { return put(v, 2, false); }
    ByteWriter& le32(uint32_t v) { return put(v, 4, false); }
    ByteWriter& le64(uint64_t v) { return put(v, 8, false); }
    ByteWriter& be16(uint16_t v) { return put(v, 2, true); }
    ByteWriter& be32(uint32_t v) { return put(v, 4, true); }
    // Copies the bit pattern instead of converting the value, so ByteReader::f32le restores
    // exactly the same float.
    ByteWriter& f32le(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return le32(bits);
    }
    ByteWriter& bytes(const void* data, size_t n) {
        const auto* p = static_cast<const uint8_t*>(data);
        buf_.insert(buf_.end(), p, p + n);
        return *this;
    }
    // Writes the text zero-padded (or cut) to exactly `width` bytes.
    ByteWriter& fixedText(std::string_view text, size_t width) {
        // "AB" with width 4 gives 41 42 00 00; "ABCDE" with width 3 gives only 41 42 43, with no
        // terminating zero.
        for (size_t i = 0; i < width; ++i)
            buf_.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
        return *this;
    }
    ByteWriter& zeros(size_t n) {
        buf_.insert(buf_.end(), n, 0);
        return *this;
    }

    const std::vector<uint8_t>& data() const { return buf_; }
    // Moves the buffer out and leaves the writer empty.
    std::vector<uint8_t> take() { return std::move(buf_); }
    size_t size() const { return buf_.size(); }

private:
    // Emits the n low-order bytes of v, most significant first when bigEndian: le16(0x1234)
    // appends 34 12, and be16 appends 12 34.
    ByteWriter& put(uint64_t v, int n, bool bigEndian) {
        for (int i = 0; i < n; ++i)
            buf_.push_back(static_cast<uint8_t>(v >> (8 * (bigEndian ? n - 1 - i : i))));
        return *this;
    }
    std::vector<uint8_t> buf_;
};

// Reads fields from a fixed buffer. Reading past the end yields zeros and clears ok(), so a caller can read a
// whole record and check once.
class ByteReader {
public:
    // A null pointer counts as an empty buffer whatever len says, so every read fails without
    // touching memory.
    ByteReader(const uint8_t* data, size_t len) : p_(data), len_(data ? len : 0) {}
    explicit ByteReader(const std::vector<uint8_t>& v) : ByteReader(v.data(), v.size()) {}

    uint8_t u8() { return static_cast<uint8_t>(get(1, false)); }
    uint16_t le16() { return static_cast<uint16_t>(get(2, false)); }
    uint32_t le32() { return static_cast<uint32_t>(get(4, false)); }
    uint64_t le64() { return get(8, false); }
    uint16_t be16() { return static_cast<uint16_t>(get(2, true)); }
    uint32_t be32() { return static_cast<uint32_t>(get(4, true)); }
    float f32le() {
        const uint32_t bits = le32();
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    // On overrun this fills out with n zeros, which matches the zero result of the integer reads;
    // out needs room for n bytes either way.
    bool bytes(void* out, size_t n) {
        if (!need(n)) {
            std::memset(out, 0, n);
            return false;
        }
        std::memcpy(out, p_ + pos_, n);
        pos_ += n;
        return true;
    }
    // Unlike bytes(), an overrun here writes nothing, though it still clears ok().
    bool skip(size_t n) {
        if (!need(n))
            return false;
        pos_ += n;
        return true;
    }

    size_t pos() const { return pos_; }
    size_t remaining() const { return len_ - pos_; }
    bool ok() const { return ok_; }

private:
    bool need(size_t n) {
        // Compares n with what is left rather than pos_+n with len_, so a huge n cannot wrap
        // around. ok_ is never set back to true, and because pos_ never passes len_, remaining()
        // cannot underflow.
        if (n > len_ - pos_) {
            ok_ = false;
            pos_ = len_;
            return false;
        }
        return true;
    }
    // Reading 78 56 34 12 with le32 gives 0x12345678.
    uint64_t get(int n, bool bigEndian) {
        if (!need(static_cast<size_t>(n)))
            return 0;
        uint64_t v = 0;
        for (int i = 0; i < n; ++i)
            v |= static_cast<uint64_t>(p_[pos_ + i]) << (8 * (bigEndian ? n - 1 - i : i));
        pos_ += static_cast<size_t>(n);
        return v;
    }
    const uint8_t* p_;
    size_t len_;
    size_t pos_ = 0;
    bool ok_ = true;
};

} // namespace korvel
