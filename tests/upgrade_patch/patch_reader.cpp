/*
 * Reads and writes the bsdiff-style single patch with no library code. The layout is a 16-byte
 * magic, the new length as an 8-byte sign-magnitude number, then one bzip2 stream. That stream
 * holds steps, each made of three numbers (add, copy, seek) followed by add diff bytes and copy
 * extra bytes. Decoding splits the stream into PatchSteps that applySteps replays against the old
 * data. The writers lay out hand-made steps the same way so tests can feed malformed patches.
 * firmwareLike gives seeded, repeatable images and le32 reads the patch list's fields.
 */
#include "patch_reader.h"
#include "support/random_bytes.h"

#include <bzlib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace korvel::test {

namespace {

// The low 7 bytes and the low 7 bits of byte 7 form the magnitude, and the top bit of byte 7 is
// the sign. For example, 05 00 00 00 00 00 00 80 reads as -5, and a negative zero reads as 0.
int64_t readSm(const uint8_t* p) {
    uint64_t m = 0;
    for (int i = 0; i < 7; ++i)
        m |= static_cast<uint64_t>(p[i]) << (8 * i);
    m |= static_cast<uint64_t>(p[7] & 0x7F) << 56;
    return (p[7] & 0x80) ? -static_cast<int64_t>(m) : static_cast<int64_t>(m);
}

} // namespace

std::vector<uint8_t> signMagnitudeBytes(int64_t v) {
    // The magnitude is taken in unsigned arithmetic. For -5 the bytes are 05 then six zeros then
    // 0x80.
    uint64_t m = v < 0 ? -static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    std::vector<uint8_t> b(8);
    for (int i = 0; i < 8; ++i)
        b[i] = static_cast<uint8_t>(m >> (8 * i));
    if (v < 0) b[7] |= 0x80;
    return b;
}

std::optional<DecodedPatch> decodeSinglePatch(const std::vector<uint8_t>& patch) {
    static const char magic[] = "ENDSLEY/BSDIFF43";
    // At least the 16-byte magic and the 8-byte length must be present before any stream bytes.
    if (patch.size() < 24 || std::memcmp(patch.data(), magic, 16) != 0) return std::nullopt;
    DecodedPatch out;
    out.newSize = readSm(patch.data() + 16);
    if (out.newSize < 0) return std::nullopt;
    // The body can be no larger than the new data plus three numbers per new byte (and one final step).
    std::vector<char> body(static_cast<size_t>(out.newSize) * 26 + 64);
    // This is the buffer's capacity going in and the decompressed length coming out. A body that
    // would not fit makes the call fail, and the patch is refused.
    unsigned bodyLen = static_cast<unsigned>(body.size());
    std::vector<char> in(patch.begin() + 24, patch.end());
    // Reserving gives in a non-null data pointer even when the patch has no bytes after the
    // header.
    in.reserve(1);
    if (BZ2_bzBuffToBuffDecompress(body.data(), &bodyLen, in.data(), static_cast<unsigned>(in.size()), 0,
                                   0) != BZ_OK)
        return std::nullopt;
    const auto* b = reinterpret_cast<const uint8_t*>(body.data());
    size_t at = 0;
    int64_t produced = 0;
    // The loop reads steps until they account for newSize bytes. A newSize of 0 reads none, so the
    // body must then be empty.
    while (produced < out.newSize) {
        if (bodyLen - at < 24) return std::nullopt;
        PatchStep s;
        s.add = readSm(b + at);
        s.copy = readSm(b + at + 8);
        s.seek = readSm(b + at + 16);
        at += 24;
        // add + copy is summed unsigned so huge lengths cannot wrap. Both byte runs must fit in
        // what is left of the body.
        if (s.add < 0 || s.copy < 0 || static_cast<uint64_t>(s.add) + s.copy > bodyLen - at)
            return std::nullopt;
        s.diff.assign(b + at, b + at + s.add);
        at += s.add;
        s.extra.assign(b + at, b + at + s.copy);
        at += s.copy;
        produced += s.add + s.copy;
        out.steps.push_back(std::move(s));
    }
    // Leftover body bytes, or steps that overshoot the new length, make the patch invalid.
    if (at != bodyLen || produced != out.newSize) return std::nullopt;
    return out;
}

// Each step adds add diff bytes to the old bytes at the cursor, modulo 256, then appends the extra
// bytes. It then moves the cursor by add + seek, and seek may be negative. For example, the cursor
// at 0 with add 10 and seek -4 moves to 6.
std::optional<std::vector<uint8_t>> applySteps(const std::vector<uint8_t>& old, const DecodedPatch& patch) {
    std::vector<uint8_t> out;
    int64_t oldPos = 0;
    for (const PatchStep& s : patch.steps) {
        // A negative seek can push the cursor before 0, so the cursor is checked at the start of
        // every step.
        if (oldPos < 0 || oldPos + s.add > static_cast<int64_t>(old.size())) return std::nullopt;
        for (int64_t i = 0; i < s.add; ++i)
            out.push_back(static_cast<uint8_t>(s.diff[i] + old[oldPos + i]));
        out.insert(out.end(), s.extra.begin(), s.extra.end());
        oldPos += s.add + s.seek;
    }
    if (static_cast<int64_t>(out.size()) != patch.newSize) return std::nullopt;
    return out;
}

// The body is compressed as given at bzip2 level 9 (block size 900 kB). Its steps and newSize are
// never checked, which lets tests build inconsistent patches.
std::vector<uint8_t> makeSinglePatchRaw(int64_t newSize, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> out(16);
    std::memcpy(out.data(), "ENDSLEY/BSDIFF43", 16);
    const std::vector<uint8_t> n = signMagnitudeBytes(newSize);
    out.insert(out.end(), n.begin(), n.end());
    // bzip2 refuses a null source even for no bytes.
    std::vector<char> src(body.begin(), body.end());
    src.reserve(1);
    // The buffer has room for an incompressible body plus stream overhead. On a compression
    // failure the result is an empty vector.
    std::vector<char> packed(body.size() + body.size() / 100 + 1024);
    unsigned packedLen = static_cast<unsigned>(packed.size());
    if (BZ2_bzBuffToBuffCompress(packed.data(), &packedLen, src.data(), static_cast<unsigned>(src.size()), 9,
                                 0, 0) != BZ_OK)
        return {};
    out.insert(out.end(), packed.begin(), packed.begin() + packedLen);
    return out;
}

// Each step is laid out as its three numbers, then its diff bytes, then its extra bytes, matching
// what decodeSinglePatch splits apart.
std::vector<uint8_t> makeSinglePatch(int64_t newSize, const std::vector<PatchStep>& steps) {
    std::vector<uint8_t> body;
    for (const PatchStep& s : steps) {
        for (int64_t v : {s.add, s.copy, s.seek}) {
            const std::vector<uint8_t> b = signMagnitudeBytes(v);
            body.insert(body.end(), b.begin(), b.end());
        }
        body.insert(body.end(), s.diff.begin(), s.diff.end());
        body.insert(body.end(), s.extra.begin(), s.extra.end());
    }
    return makeSinglePatchRaw(newSize, body);
}

std::vector<uint8_t> firmwareLike(size_t len, uint32_t seed) {
    // A fixed seed yields the same bytes on every run.
    std::mt19937 rng(seed);
    std::vector<uint8_t> out;
    out.reserve(len + 4096);
    // A small "instruction set": words that recur with varying operands.
    std::vector<uint32_t> opcodes(64);
    for (uint32_t& op : opcodes)
        op = rng() & 0xFFF0000F;
    while (out.size() < len) {
        // Values 3 to 7 all fall to code, so code blocks are chosen five times in eight.
        switch (rng() % 8) {
        case 0: // padding
            out.insert(out.end(), 64 + rng() % 512, 0);
            break;
        case 1: { // text
            const char* words[] = {"upgrade ", "camera ", "sensor ", "init ",
                                   "failed ",  "ok\n",    "%d ",     "/app/"};
            for (int i = 0, n = 4 + rng() % 12; i < n; ++i) {
                const char* w = words[rng() % 8];
                out.insert(out.end(), w, w + std::strlen(w));
            }
            break;
        }
        case 2: { // table of increasing addresses
            uint32_t a = rng() & 0x00FFFFF0;
            // Each entry advances by 16, 20, 24 or 28, giving the slowly rising words of an
            // address table.
            for (int i = 0, n = 8 + rng() % 64; i < n; ++i, a += 16 + (rng() % 4) * 4)
                for (int k = 0; k < 4; ++k)
                    out.push_back(static_cast<uint8_t>(a >> (8 * k)));
            break;
        }
        default: // code
            for (int i = 0, n = 16 + rng() % 256; i < n; ++i) {
                const uint32_t w =
                    opcodes[rng() % opcodes.size()] | ((rng() % 16) << 4) | ((rng() % 64) << 8);
                for (int k = 0; k < 4; ++k)
                    out.push_back(static_cast<uint8_t>(w >> (8 * k)));
            }
        }
    }
    out.resize(len);
    return out;
}

uint32_t le32(const std::vector<uint8_t>& b, size_t p) {
    return static_cast<uint32_t>(b[p]) | (static_cast<uint32_t>(b[p + 1]) << 8) |
           (static_cast<uint32_t>(b[p + 2]) << 16) | (static_cast<uint32_t>(b[p + 3]) << 24);
}

} // namespace korvel::test
