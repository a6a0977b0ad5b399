/*
 * Rebuilds a new image from an old one and a patch list. The list is parsed first; the old image
 * is then copied into out, and each record's patch is checked against its MD5, run through bspatch
 * against the untouched old segment, and copied over the same range of out. Any failure clears out
 * before returning.
 */
#include "korvel/upgrade/patch_list_apply.h"

#include <algorithm>
#include <cstring>

#include "korvel/base/md5.h"
#include "korvel/upgrade/bspatch.h"
#include "korvel/upgrade/patch_list_format.h"

namespace korvel {

bool applyPatchList(const uint8_t* image, size_t imageLen, const uint8_t* list, size_t listLen,
                    std::vector<uint8_t>& out, std::string* why) {
    out.clear();
    auto fail = [&](std::string reason) {
        // Clearing out means the caller never receives a half-patched image.
        out.clear();
        if (why != nullptr) *why = std::move(reason);
        return false;
    };
    std::string listWhy;
    const std::optional<PatchList> parsed = parsePatchList(list, listLen, &listWhy);
    if (!parsed) return fail("patch list: " + listWhy);

    out.assign(image, image + imageLen);
    std::vector<uint8_t> segment;
    for (const PatchListRecord& r : parsed->records) {
        const std::string at = "segment " + std::to_string(r.index) + ": ";
        // The sum is taken in 64 bits so that a segment start near UINT32_MAX plus its length
        // cannot wrap and pass the check.
        if (static_cast<uint64_t>(r.segStart) + r.segLen > imageLen) return fail(at + "outside the image");
        const uint8_t* patch = list + r.patchOffset;
        // The patch bytes are checked against their recorded MD5 before bspatch reads them.
        if (md5(patch, r.patchSize) != r.patchMd5) return fail(at + "patch md5 mismatch");
        // Segments do not overlap, so each patch still sees its old bytes in the unpatched image.
        const BspatchResult res =
            bspatchBuffers(image + r.segStart, r.segLen, patch, r.patchSize, segment, r.segLen);
        if (res != BspatchResult::Ok) return fail(at + bspatchResultText(res));
        // A patch must rebuild exactly segLen bytes so the copy below covers its segment and
        // nothing past it.
        if (segment.size() != r.segLen) return fail(at + "patch rebuilds a different length");
        std::copy(segment.begin(), segment.end(), out.begin() + r.segStart);
    }
    return true;
}

} // namespace korvel
