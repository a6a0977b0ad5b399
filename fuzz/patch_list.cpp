// Feeds arbitrary bytes as a patch list to its reader and applier, against a fixed 64 KiB image. When the
// first byte is odd the target first repairs the header and record CRCs and the patch MD5s, so that the
// fuzzer also reaches the single patches inside.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "korvel/Log.h"
#include "korvel/base/bytes.h"
#include "korvel/base/crc.h"
#include "korvel/base/md5.h"
#include "korvel/upgrade/patch_list_apply.h"
#include "korvel/upgrade/patch_list_format.h"

namespace {

void quietSink(int, const char*, va_list, void*) {}

void repair(std::vector<uint8_t>& b) {
    using namespace korvel;
    if (b.size() < kPatchListEntryLen) return;
    const uint32_t count = getLe32(b.data() + 12);
    for (uint64_t k = 0; k < count && kPatchListEntryLen * (k + 2) <= b.size(); ++k) {
        uint8_t* r = b.data() + kPatchListEntryLen * (k + 1);
        const uint64_t at = getLe32(r + 4), len = getLe32(r + 8);
        if (at + len <= b.size()) {
            const Md5Digest d = md5(b.data() + at, len);
            std::copy(d.begin(), d.end(), r + 20);
        }
        putLe32(r + 60, crc32(r, 60));
    }
    putLe32(b.data() + 60, crc32(b.data(), 60));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (dev_set_log_handler(&quietSink, nullptr), true);
    (void)quiet;
    if (size < 1) return 0;
    std::vector<uint8_t> list(data + 1, data + size);
    if (data[0] & 1) repair(list);
    std::vector<uint8_t> image(64 << 10);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 31 + (i >> 9));

    const std::optional<korvel::PatchList> parsed = korvel::parsePatchList(list.data(), list.size());
    if (parsed) {
        if (parsed->header.totalSize != list.size() || parsed->records.size() != parsed->header.count)
            std::abort();
        for (const korvel::PatchListRecord& r : parsed->records)
            if (static_cast<uint64_t>(r.patchOffset) + r.patchSize > list.size() ||
                r.patchOffset < parsed->header.dataOffset)
                std::abort();
    }
    std::vector<uint8_t> out;
    std::string why;
    const bool ok = korvel::applyPatchList(image.data(), image.size(), list.data(), list.size(), out, &why);
    if (ok != (out.size() == image.size()) || (ok && !parsed)) std::abort();
    return 0;
}
