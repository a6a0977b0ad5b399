/*
 * Computes MD5 through an OpenSSL EVP context held as an opaque pointer. The context is made
 * lazily: after a failed construction or a move, update and finish try to create it again. finish
 * resets the context for a new message, and peek finalises a copy instead. md5 and md5File drive a
 * temporary Md5 over a buffer or over a file range read through FileReader.
 */
#include "korvel/base/md5.h"

#include "korvel/base/file_reader.h"

#include <openssl/evp.h>

#include <utility>
#include <vector>

namespace korvel {
namespace {

// Returns null when allocation or MD5 initialisation fails, which is why every caller checks for
// null.
EVP_MD_CTX* freshContext() {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (ctx != nullptr && EVP_DigestInit_ex(ctx, EVP_md5(), nullptr) != 1) {
        EVP_MD_CTX_free(ctx);
        ctx = nullptr;
    }
    return ctx;
}

EVP_MD_CTX* asCtx(void* p) {
    return static_cast<EVP_MD_CTX*>(p);
}

} // namespace

Md5::Md5() : ctx_(freshContext()) {}

Md5::~Md5() {
    EVP_MD_CTX_free(asCtx(ctx_));
}

// The moved-from object is left with a null context and gets a fresh one on its next update or
// finish.
Md5::Md5(Md5&& other) noexcept : ctx_(std::exchange(other.ctx_, nullptr)) {}

Md5& Md5::operator=(Md5&& other) noexcept {
    if (this != &other) {
        EVP_MD_CTX_free(asCtx(ctx_));
        ctx_ = std::exchange(other.ctx_, nullptr);
    }
    return *this;
}

void Md5::update(const void* data, size_t len) {
    if (ctx_ == nullptr) ctx_ = freshContext();
    if (ctx_ != nullptr && len > 0) EVP_DigestUpdate(asCtx(ctx_), data, len);
}

Md5Digest Md5::finish() {
    // out stays zero-filled when no context can be made.
    Md5Digest out{};
    if (ctx_ == nullptr) ctx_ = freshContext();
    if (ctx_ != nullptr) {
        unsigned int n = 0;
        EVP_DigestFinal_ex(asCtx(ctx_), out.data(), &n);
        // Reinitialising right after finalising makes the next update start a new message.
        EVP_DigestInit_ex(asCtx(ctx_), EVP_md5(), nullptr);
    }
    return out;
}

Md5Digest Md5::peek() const {
    Md5Digest out{};
    EVP_MD_CTX* copy = EVP_MD_CTX_new();
    if (copy == nullptr) return out;
    // Without a context nothing has been hashed, so a freshly initialised copy yields the digest
    // of the empty message.
    const bool copied = ctx_ != nullptr ? EVP_MD_CTX_copy_ex(copy, asCtx(ctx_)) == 1
                                        : EVP_DigestInit_ex(copy, EVP_md5(), nullptr) == 1;
    if (copied) {
        unsigned int n = 0;
        EVP_DigestFinal_ex(copy, out.data(), &n);
    }
    EVP_MD_CTX_free(copy);
    return out;
}

Md5Digest md5(const void* data, size_t len) {
    Md5 h;
    h.update(data, len);
    return h.finish();
}

std::string md5Hex(const Md5Digest& digest) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(32);
    for (uint8_t b : digest) {
        // The high nibble comes first, so byte 0x3F becomes "3f".
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 0x0F]);
    }
    return out;
}

std::optional<Md5Digest> md5File(const std::string& path, uint64_t offset, uint64_t length) {
    FileReader file(path);
    if (!file.isOpen()) return std::nullopt;
    const std::optional<uint64_t> size = file.size();
    // An offset exactly at the file end is accepted; with kToFileEnd it hashes zero bytes.
    if (!size || offset > *size) return std::nullopt;
    // Example: for a 10000-byte file at offset 4000, length becomes 6000, read as 4096 and then
    // 1904 bytes.
    if (length == kToFileEnd) length = *size - offset;
    Md5 h;
    const bool complete = file.forEachChunk(offset, length, kFileChunk,
                                            [&](const uint8_t* data, size_t n) { h.update(data, n); });
    // A read error, or a file that ends inside the range, gives no digest rather than the digest
    // of a prefix.
    if (!complete) return std::nullopt;
    return h.finish();
}

} // namespace korvel
