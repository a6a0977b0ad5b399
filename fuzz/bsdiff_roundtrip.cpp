// Splits the input into old and new data, makes the difference, wraps it as a single patch and applies it:
// the result must be the new data exactly.
#include <bzlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "korvel/upgrade/bsdiff.h"
#include "korvel/upgrade/bsdiff_core.h"
#include "korvel/upgrade/bspatch.h"
#include "korvel/upgrade/sign_magnitude.h"

namespace {

struct Collect : korvel::PatchSink {
    bool write(const uint8_t* data, size_t len) override {
        bytes.insert(bytes.end(), data, data + len);
        return true;
    }
    std::vector<uint8_t> bytes;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    size_t oldLen = static_cast<size_t>(data[0] | (data[1] << 8));
    if (oldLen > size - 2) oldLen = size - 2;
    const std::vector<uint8_t> old(data + 2, data + 2 + oldLen);
    const std::vector<uint8_t> nw(data + 2 + oldLen, data + size);
    Collect steps;
    if (!korvel::bsdiffStream(old.data(), old.size(), nw.data(), nw.size(), steps)) std::abort();

    std::vector<uint8_t> patch(korvel::kSinglePatchHeaderLen);
    std::memcpy(patch.data(), korvel::kSinglePatchMagic, sizeof korvel::kSinglePatchMagic);
    korvel::putSignMagnitude64(patch.data() + 16, static_cast<int64_t>(nw.size()));
    // Block size 1 keeps each run cheap; a reader takes any block size.
    std::vector<char> body(steps.bytes.begin(), steps.bytes.end());
    body.reserve(1);
    std::vector<char> packed(body.size() + body.size() / 100 + 1024);
    unsigned packedLen = static_cast<unsigned>(packed.size());
    if (BZ2_bzBuffToBuffCompress(packed.data(), &packedLen, body.data(), static_cast<unsigned>(body.size()),
                                 1, 0, 0) != BZ_OK)
        std::abort();
    patch.insert(patch.end(), packed.begin(), packed.begin() + packedLen);

    std::vector<uint8_t> rebuilt;
    if (korvel::bspatchBuffers(old.data(), old.size(), patch.data(), patch.size(), rebuilt, nw.size()) !=
            korvel::BspatchResult::Ok ||
        rebuilt != nw)
        std::abort();
    return 0;
}
