// Where a patch list cuts the images.
#include <gtest/gtest.h>

#include <vector>

#include "korvel/upgrade/patch_segments.h"

using namespace korvel;

namespace {

// Flattens segments to (start, length) pairs so a whole expected list can be compared at once.
std::vector<std::pair<uint32_t, uint32_t>> pairs(const std::vector<PatchSegment>& s) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const PatchSegment& p : s)
        out.emplace_back(p.start, p.len);
    return out;
}

} // namespace

TEST(PatchSegments, StepFollowsTheProductType) {
    // Types 2 and 7 use the 0x6000000 step. Every other type, including -1, falls to 0x2000000.
    for (int type : {2, 7})
        EXPECT_EQ(patchSegmentStep(type), 0x6000000u) << type;
    for (int type : {0, 1, 3, 4, 5, 6, 8, -1})
        EXPECT_EQ(patchSegmentStep(type), 0x2000000u) << type;
}

// Each offset ends a segment, and a gap wider than the step is split into step-sized pieces. For
// example, after 0x1000 the next cut is at 0x2001000, leaving 0x3000000 - 0x2001000 = 0xFFF000.
TEST(PatchSegments, CutsAtEveryOffsetAndAtMostOneStepApart) {
    struct Case {
        const char* name;
        std::vector<uint32_t> offsets;
        uint32_t step;
        uint64_t imageLen;
        std::vector<std::pair<uint32_t, uint32_t>> want;
    };
    const Case cases[] = {
        {"image length only",
         {0x4000001},
         0x2000000,
         0x4000001,
         {{0, 0x2000000}, {0x2000000, 0x2000000}, {0x4000000, 1}}},
        {"first offset below the step",
         {0x1000, 0x3000000},
         0x2000000,
         0x3000000,
         {{0, 0x1000}, {0x1000, 0x2000000}, {0x2001000, 0xFFF000}}},
        {"offsets on step multiples",
         {0x2000000, 0x4000000},
         0x2000000,
         0x4000000,
         {{0, 0x2000000}, {0x2000000, 0x2000000}}},
        {"larger step",
         {0x100, 0x9000000},
         0x6000000,
         0x9000000,
         {{0, 0x100}, {0x100, 0x6000000}, {0x6000100, 0x2FFFF00}}},
        {"a repeated offset adds nothing", {0x10, 0x10, 0x20}, 0x2000000, 0x20, {{0, 0x10}, {0x10, 0x10}}},
        {"empty image", {}, 0x2000000, 0, {}},
    };
    for (const Case& c : cases) {
        const auto got = patchSegments(c.offsets, c.step, c.imageLen);
        ASSERT_TRUE(got) << c.name;
        EXPECT_EQ(pairs(*got), c.want) << c.name;
    }
}

// Offsets must not decrease, the last one must equal the image length, and a non-empty image needs
// at least one offset.
TEST(PatchSegments, RefusesListsThatWouldLeaveOrPassTheImage) {
    struct Case {
        const char* name;
        std::vector<uint32_t> offsets;
        uint64_t imageLen;
    };
    const Case cases[] = {
        {"offset runs backwards", {0x3000, 0x2000, 0x4000}, 0x4000},
        {"tail left unpatched", {0x1000}, 0x2000},
        {"segment past the image", {0x3000}, 0x2000},
        {"no offsets for an image", {}, 0x10},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(patchSegments(c.offsets, 0x2000000, c.imageLen)) << c.name;
    // A zero step is refused even when the offsets themselves fit.
    EXPECT_FALSE(patchSegments({0x10}, 0, 0x10)) << "step 0";
}
