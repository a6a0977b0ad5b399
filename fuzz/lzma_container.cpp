// Feeds arbitrary bytes as a compressed upload container to its reader (what the simulated camera does with
// an upload), with a 1 MiB limit on the raw length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "korvel/base/bytes.h"
#include "korvel/upgrade/lzma_container.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kLimit = 1 << 20;
    const auto raw = korvel::lzmaContainerDecode(data, size, kLimit);
    if (raw && (size < korvel::kLzmaContainerHeaderLen || raw->size() != korvel::getLe32(data + 5)))
        std::abort();
    return 0;
}
