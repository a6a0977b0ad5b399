// Feeds arbitrary bytes as a single patch to bspatch, against old data taken from the input as well.
// Layout of the input: 2 bytes old length (little-endian, at most what follows), the old data, the patch.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "korvel/upgrade/bspatch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    size_t oldLen = static_cast<size_t>(data[0] | (data[1] << 8));
    if (oldLen > size - 2) oldLen = size - 2;
    // Exact-size heap copies, so that the sanitizer sees any access past either buffer.
    const std::vector<uint8_t> old(data + 2, data + 2 + oldLen);
    const std::vector<uint8_t> patch(data + 2 + oldLen, data + size);
    std::vector<uint8_t> out;
    constexpr size_t kLimit = 1 << 20;
    const korvel::BspatchResult r =
        korvel::bspatchBuffers(old.data(), old.size(), patch.data(), patch.size(), out, kLimit);
    if (r == korvel::BspatchResult::Ok && out.size() > kLimit) std::abort();
    if (r != korvel::BspatchResult::Ok && !out.empty()) std::abort();
    return 0;
}
