#pragma once
// A second reading of the single-patch and patch-list layouts, written from the layout alone for the tests
// (it shares no code with the library's reader), and a writer of hand-made patches for malformed cases.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/random_bytes.h"

namespace korvel::test {

struct PatchStep {
    int64_t add;
    int64_t copy;
    int64_t seek;
    std::vector<uint8_t> diff;
    std::vector<uint8_t> extra;
};

struct DecodedPatch {
    int64_t newSize = 0;
    std::vector<PatchStep> steps;
};

// Checks the magic, decompresses the body in one piece and splits it into steps; empty on any mismatch.
std::optional<DecodedPatch> decodeSinglePatch(const std::vector<uint8_t>& patch);
// Rebuilds the new data from old and the decoded steps; empty when a step leaves either buffer.
std::optional<std::vector<uint8_t>> applySteps(const std::vector<uint8_t>& old, const DecodedPatch& patch);

// A single patch with the given header length and steps, compressed as the layout says.
std::vector<uint8_t> makeSinglePatch(int64_t newSize, const std::vector<PatchStep>& steps);
// Raw body bytes (already laid out) compressed behind a header.
std::vector<uint8_t> makeSinglePatchRaw(int64_t newSize, const std::vector<uint8_t>& body);

// 8-byte sign-and-magnitude little-endian, written out byte by byte.
std::vector<uint8_t> signMagnitudeBytes(int64_t v);

// Deterministic firmware-like bytes: code-like words, zero padding, tables and text.
std::vector<uint8_t> firmwareLike(size_t len, uint32_t seed);

// 32-bit little-endian at p.
uint32_t le32(const std::vector<uint8_t>& b, size_t p);

} // namespace korvel::test
