// The library's bspatch refuses every patch whose controls leave the new or the old data, whose body is cut
// short or corrupt, or which spins without producing data; it never writes past what it was told.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvel/upgrade/bspatch.h"
#include "patch_reader.h"

using namespace korvel;
using namespace korvel::test;

namespace {

// A vector of n bytes, each equal to v.
std::vector<uint8_t> bytes(size_t n, uint8_t v) {
    return std::vector<uint8_t>(n, v);
}

// Applies a patch to whole buffers; limit caps the new length the patch header may declare, 1 MiB
// by default, and a larger length gives TooLarge.
BspatchResult apply(const std::vector<uint8_t>& old, const std::vector<uint8_t>& patch,
                    std::vector<uint8_t>& out, size_t limit = 1 << 20) {
    return bspatchBuffers(old.data(), old.size(), patch.data(), patch.size(), out, limit);
}

} // namespace

TEST(Bspatch, AppliesAHandMadePatch) {
    // new = (old[2..5] + 1) "XY" (old[0..1] + 0)
    const std::vector<uint8_t> old{10, 11, 12, 13, 14, 15};
    // Each step is {add, copy, seek, add bytes, copy bytes}. From old position 0, add 4 gives
    // 10..13 plus 1 = 11..14, copy writes "XY", then seek -4 moves from 4 back to 0, so the last
    // add gives 10, 11.
    const std::vector<uint8_t> patch =
        makeSinglePatch(8, {{4, 2, -4, {1, 1, 1, 1}, {'X', 'Y'}}, {2, 0, 0, {0, 0}, {}}});
    // The first step starts at old position 0; a seek first moves there.
    const std::vector<uint8_t> seekFirst =
        makeSinglePatch(8, {{0, 0, 2, {}, {}}, {4, 2, -6, {1, 1, 1, 1}, {'X', 'Y'}}, {2, 0, 0, {0, 0}, {}}});
    std::vector<uint8_t> out;
    ASSERT_EQ(apply(old, seekFirst, out), BspatchResult::Ok);
    EXPECT_EQ(out, (std::vector<uint8_t>{13, 14, 15, 16, 'X', 'Y', 10, 11}));
    // The same out is used again: a successful apply replaces its contents instead of appending.
    ASSERT_EQ(apply(old, patch, out), BspatchResult::Ok);
    EXPECT_EQ(out, (std::vector<uint8_t>{11, 12, 13, 14, 'X', 'Y', 10, 11}));
}

TEST(Bspatch, RefusesMalformedPatches) {
    const std::vector<uint8_t> old = bytes(16, 1);
    const std::vector<uint8_t> good = makeSinglePatch(8, {{8, 0, 0, bytes(8, 0), {}}});
    std::vector<uint8_t> badMagic = good;
    // Changes a byte of the header, which is reported as BadHeader.
    badMagic[15] = '0';
    std::vector<uint8_t> corrupt = good;
    corrupt[good.size() / 2 + 10] ^= 0xFF;
    std::vector<uint8_t> trailing = good;
    trailing.push_back(0);
    // A single encoded value where a control step needs three.
    const std::vector<uint8_t> ctrlOnly = signMagnitudeBytes(4);

    struct Case {
        const char* name;
        std::vector<uint8_t> old;
        std::vector<uint8_t> patch;
        BspatchResult want;
    };
    const Case cases[] = {
        {"empty", old, {}, BspatchResult::BadHeader},
        {"header cut", old, std::vector<uint8_t>(good.begin(), good.begin() + 23), BspatchResult::BadHeader},
        {"wrong magic", old, badMagic, BspatchResult::BadHeader},
        {"negative length", old, makeSinglePatch(-8, {}), BspatchResult::BadHeader},
        {"length over the limit", old, makeSinglePatch(2 << 20, {}), BspatchResult::TooLarge},
        {"body cut in a step", old, std::vector<uint8_t>(good.begin(), good.end() - 12),
         BspatchResult::Truncated},
        {"body missing", old, std::vector<uint8_t>(good.begin(), good.begin() + 24),
         BspatchResult::Truncated},
        {"corrupt body", old, corrupt, BspatchResult::BadStream},
        {"bytes after the stream", old, trailing, BspatchResult::BadStream},
        {"steps end early", old, makeSinglePatch(8, {{4, 0, 0, bytes(4, 0), {}}}), BspatchResult::Truncated},
        {"control cut", old, makeSinglePatchRaw(8, ctrlOnly), BspatchResult::Truncated},
        {"data after the last step", old, makeSinglePatch(4, {{4, 0, 0, bytes(4, 0), {}}, {0, 0, 0, {}, {}}}),
         BspatchResult::BadStream},
        {"negative add", old, makeSinglePatch(8, {{-1, 0, 0, {}, {}}}), BspatchResult::BadControl},
        {"negative copy", old, makeSinglePatch(8, {{0, -1, 0, {}, {}}}), BspatchResult::BadControl},
        {"add past the new end", old, makeSinglePatch(8, {{9, 0, 0, bytes(9, 0), {}}}),
         BspatchResult::BadControl},
        {"copy past the new end", old, makeSinglePatch(8, {{4, 5, 0, bytes(4, 0), bytes(5, 0)}}),
         BspatchResult::BadControl},
        {"add past the old end", bytes(4, 1), makeSinglePatch(8, {{8, 0, 0, bytes(8, 0), {}}}),
         BspatchResult::BadControl},
        {"seek before the old start", old,
         makeSinglePatch(8, {{4, 0, -5, bytes(4, 0), {}}, {4, 0, 0, bytes(4, 0), {}}}),
         BspatchResult::BadControl},
        {"seek past the old end", old,
         makeSinglePatch(8, {{4, 0, 13, bytes(4, 0), {}}, {4, 0, 0, bytes(4, 0), {}}}),
         BspatchResult::BadControl},
        {"huge add", old, makeSinglePatch(8, {{INT64_MAX, 0, 0, {}, {}}}), BspatchResult::BadControl},
        {"huge seek", old, makeSinglePatch(8, {{0, 0, -INT64_MAX, {}, {}}}), BspatchResult::BadControl},
        {"spins without producing", old,
         makeSinglePatch(2, std::vector<PatchStep>(4, PatchStep{0, 0, 0, {}, {}})),
         BspatchResult::BadControl},
    };
    for (const Case& c : cases) {
        // out starts non-empty to show that every refusal leaves it empty.
        std::vector<uint8_t> out{1, 2, 3};
        EXPECT_EQ(apply(c.old, c.patch, out), c.want) << c.name;
        EXPECT_TRUE(out.empty()) << c.name;
    }
}

TEST(Bspatch, SeekToTheOldEndIsAllowed) {
    // A last step may leave the old position exactly at the end: bsdiff writes such steps.
    const std::vector<uint8_t> old = bytes(8, 2);
    std::vector<uint8_t> out;
    // Adding 1 to four old bytes of 2 gives 3s; the old position moves from 4 by 4 to exactly 8,
    // the old end, and this is accepted.
    EXPECT_EQ(apply(old, makeSinglePatch(4, {{4, 0, 4, bytes(4, 1), {}}}), out), BspatchResult::Ok);
    EXPECT_EQ(out, bytes(4, 3));
    // With empty old data, a step that only copies patch bytes still builds the new data.
    EXPECT_EQ(apply({}, makeSinglePatch(3, {{0, 3, 0, {}, {'a', 'b', 'c'}}}), out), BspatchResult::Ok);
    EXPECT_EQ(out, (std::vector<uint8_t>{'a', 'b', 'c'}));
}
