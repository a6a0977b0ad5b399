// Single patches: the file layout, and round trips old -> patch -> new on inputs of several shapes, applied
// both by the library's bspatch and by the test's own reading of the layout.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "korvel/upgrade/bsdiff.h"
#include "korvel/upgrade/bsdiff_core.h"
#include "korvel/upgrade/bspatch.h"
#include "korvel/upgrade/sign_magnitude.h"
#include "patch_reader.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

using namespace korvel;
using namespace korvel::test;

namespace {

// Each call overwrites p.bin in dir, and bsdiffBuffers must report 0 for every input pair.
std::vector<uint8_t> patchOf(const TempDir& dir, const std::vector<uint8_t>& old,
                             const std::vector<uint8_t>& nw) {
    const std::string path = dir.file("p.bin");
    EXPECT_EQ(bsdiffBuffers(old.data(), old.size(), nw.data(), nw.size(), path), 0);
    return TempDir::read(path);
}

// old makes the base image, and next derives the new image from it.
struct Shape {
    const char* name;
    std::function<std::vector<uint8_t>()> old;
    std::function<std::vector<uint8_t>(const std::vector<uint8_t>&)> next;
};

// Flips bits at 100, 1097, 2094 and so on, every 997 bytes, keeping the length.
std::vector<uint8_t> edited(std::vector<uint8_t> b) {
    for (size_t i = 100; i < b.size(); i += 997)
        b[i] ^= 0x5A;
    return b;
}

// Adds 5000 fresh bytes one third of the way in, so the result is 5000 bytes longer.
std::vector<uint8_t> withInsert(const std::vector<uint8_t>& b) {
    std::vector<uint8_t> out(b.begin(), b.begin() + b.size() / 3);
    const std::vector<uint8_t> fresh = firmwareLike(5000, 99);
    out.insert(out.end(), fresh.begin(), fresh.end());
    out.insert(out.end(), b.begin() + b.size() / 3, b.end());
    return out;
}

// For 40000 bytes this gives a = 8000, c = 15000, m = 20000 and e = 29000. The result is 33000
// bytes with [20000, 29000) placed right after [0, 8000).
std::vector<uint8_t> withDeleteAndMove(const std::vector<uint8_t>& b) {
    // [0, a) [a, c) deleted, then [m, e) moved to the front of the rest.
    const size_t a = b.size() / 5, c = a + 7000, m = b.size() / 2, e = m + 9000;
    std::vector<uint8_t> out(b.begin(), b.begin() + a);
    out.insert(out.end(), b.begin() + m, b.begin() + e);
    out.insert(out.end(), b.begin() + c, b.begin() + m);
    out.insert(out.end(), b.begin() + e, b.end());
    return out;
}

} // namespace

TEST(SignMagnitude, MatchesHandWorkedBytes) {
    struct Case {
        int64_t v;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {0, {0, 0, 0, 0, 0, 0, 0, 0}},
        {5, {5, 0, 0, 0, 0, 0, 0, 0}},
        {-5, {5, 0, 0, 0, 0, 0, 0, 0x80}},
        {0x0102030405060708, {8, 7, 6, 5, 4, 3, 2, 1}},
        {-0x123456, {0x56, 0x34, 0x12, 0, 0, 0, 0, 0x80}},
    };
    for (const Case& c : cases) {
        uint8_t b[8];
        // Each value is written and then read back, so both directions are checked against the
        // hand-worked bytes.
        putSignMagnitude64(b, c.v);
        EXPECT_EQ(std::vector<uint8_t>(b, b + 8), c.bytes) << c.v;
        EXPECT_EQ(getSignMagnitude64(c.bytes.data()), c.v);
    }
    // Negative zero reads as zero.
    const uint8_t negZero[8] = {0, 0, 0, 0, 0, 0, 0, 0x80};
    EXPECT_EQ(getSignMagnitude64(negZero), 0);
}

TEST(SinglePatch, HeaderIsMagicThenNewLengthThenOneBzip2Stream) {
    TempDir dir;
    const std::vector<uint8_t> old = firmwareLike(3000, 1);
    const std::vector<uint8_t> nw = firmwareLike(0x1234, 2);
    const std::vector<uint8_t> p = patchOf(dir, old, nw);
    // 28 bytes are the 24-byte header plus the 4-byte bzip2 stream magic.
    ASSERT_GE(p.size(), 28u);
    const std::vector<uint8_t> header(p.begin(), p.begin() + 24);
    const std::vector<uint8_t> want{'E', 'N', 'D', 'S', 'L',  'E',  'Y', '/', 'B', 'S', 'D', 'I',
                                    'F', 'F', '4', '3', 0x34, 0x12, 0,   0,   0,   0,   0,   0};
    EXPECT_EQ(header, want);
    // bzip2 stream magic with the 900 kB block size.
    EXPECT_EQ(std::string(p.begin() + 24, p.begin() + 28), "BZh9");
}

TEST(SinglePatch, RoundTripsOnInputsOfEveryShape) {
    const Shape shapes[] = {
        {"identical", [] { return firmwareLike(40000, 3); }, [](const auto& b) { return b; }},
        {"small edits", [] { return firmwareLike(40000, 4); }, [](const auto& b) { return edited(b); }},
        {"inserted region", [] { return firmwareLike(40000, 5); },
         [](const auto& b) { return withInsert(b); }},
        {"deleted and moved", [] { return firmwareLike(40000, 6); },
         [](const auto& b) { return withDeleteAndMove(b); }},
        {"random", [] { return randomBytes(20000, 7); }, [](const auto&) { return randomBytes(21000, 8); }},
        {"empty old", [] { return std::vector<uint8_t>{}; },
         [](const auto&) { return firmwareLike(5000, 9); }},
        {"empty new", [] { return firmwareLike(5000, 10); },
         [](const auto&) { return std::vector<uint8_t>{}; }},
        {"both empty", [] { return std::vector<uint8_t>{}; },
         [](const auto&) { return std::vector<uint8_t>{}; }},
        {"one byte", [] { return std::vector<uint8_t>{7}; },
         [](const auto&) { return std::vector<uint8_t>{9}; }},
        {"grows", [] { return firmwareLike(10000, 11); },
         [](const auto& b) {
             std::vector<uint8_t> out = b;
             out.insert(out.end(), b.begin(), b.end());
             return edited(out);
         }},
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name);
        TempDir dir;
        const std::vector<uint8_t> old = s.old();
        const std::vector<uint8_t> nw = s.next(old);
        const std::vector<uint8_t> p = patchOf(dir, old, nw);

        std::vector<uint8_t> rebuilt;
        ASSERT_EQ(bspatchBuffers(old.data(), old.size(), p.data(), p.size(), rebuilt, nw.size()),
                  BspatchResult::Ok);
        EXPECT_EQ(rebuilt, nw);

        // The test's own reader must rebuild the same bytes as the library's bspatch.
        const std::optional<DecodedPatch> decoded = decodeSinglePatch(p);
        ASSERT_TRUE(decoded);
        const std::optional<std::vector<uint8_t>> second = applySteps(old, *decoded);
        ASSERT_TRUE(second);
        EXPECT_EQ(*second, nw);
    }
}

TEST(SinglePatch, SmallChangesMakeSmallPatches) {
    // The difference finds the moved and kept code instead of storing the new image again.
    TempDir dir;
    const std::vector<uint8_t> old = firmwareLike(200000, 12);
    const std::vector<uint8_t> p1 = patchOf(dir, old, edited(old));
    const std::vector<uint8_t> p2 = patchOf(dir, old, withDeleteAndMove(old));
    EXPECT_LT(p1.size(), 4000u);
    EXPECT_LT(p2.size(), 4000u);
    const std::optional<DecodedPatch> d2 = decodeSinglePatch(p2);
    ASSERT_TRUE(d2);
    int64_t extra = 0;
    for (const PatchStep& s : d2->steps)
        extra += s.copy;
    // Copy sections carry bytes not taken from the old image, so their total measures what was
    // sent anew.
    EXPECT_LT(extra, 1000) << "moved code should be copied from the old image, not sent again";
}

TEST(SinglePatch, FileVariantChecksItsInputsAndWritesTheSamePatch) {
    TempDir dir;
    LogCapture log;
    const std::vector<uint8_t> old = firmwareLike(30000, 13);
    const std::vector<uint8_t> nw = edited(old);
    const std::string oldPath = dir.write("old.bin", old), newPath = dir.write("new.bin", nw);

    // A missing old file and a missing new file are both refused, and each is logged with its own
    // line.
    EXPECT_NE(bsdiffFile(dir.file("none"), newPath, dir.file("p1")), 0);
    EXPECT_TRUE(log.contains("old file does not exist: " + dir.file("none")));
    EXPECT_NE(bsdiffFile(oldPath, dir.file("none"), dir.file("p1")), 0);
    EXPECT_TRUE(log.contains("new file does not exist: " + dir.file("none")));
    // The failed calls must not create the patch file.
    EXPECT_FALSE(std::filesystem::exists(dir.file("p1")));

    ASSERT_EQ(bsdiffFile(oldPath, newPath, dir.file("p2")), 0);
    EXPECT_TRUE(log.containsFragment("time for bsdiff: "));
    // The file variant must write exactly the bytes the buffer variant writes for the same images.
    EXPECT_EQ(TempDir::read(dir.file("p2")), patchOf(dir, old, nw));
}

TEST(SinglePatch, UnwritablePatchPathFailsWithItsLines) {
    TempDir dir;
    LogCapture log;
    const std::vector<uint8_t> b = firmwareLike(100, 14);
    const std::string path = dir.file("missing-dir/p.bin");
    // The patch path's directory does not exist, so opening it fails and the call returns -1.
    EXPECT_EQ(bsdiffBuffers(b.data(), b.size(), b.data(), b.size(), path), -1);
    EXPECT_TRUE(log.contains("open patch file failed: " + path));
    EXPECT_TRUE(log.containsFragment("error = "));
}

TEST(SinglePatch, WideSuffixPositionsChooseTheSameSteps) {
    // Data of 2 GiB and more is sorted with 64-bit positions; on small data both widths must agree.
    struct Collect : PatchSink {
        bool write(const uint8_t* data, size_t len) override {
            bytes.insert(bytes.end(), data, data + len);
            return true;
        }
        std::vector<uint8_t> bytes;
    };
    const std::vector<uint8_t> old = firmwareLike(50000, 15);
    const std::vector<uint8_t> nw = withDeleteAndMove(edited(old));
    Collect narrow, wide;
    ASSERT_TRUE(bsdiffStream(old.data(), old.size(), nw.data(), nw.size(), narrow));
    ASSERT_TRUE(bsdiffStreamWide(old.data(), old.size(), nw.data(), nw.size(), wide));
    EXPECT_FALSE(narrow.bytes.empty());
    EXPECT_EQ(narrow.bytes, wide.bytes);
}

TEST(SinglePatch, SinkRefusalStopsTheDifference) {
    TempDir dir;
    struct Refuse : PatchSink {
        bool write(const uint8_t*, size_t) override { return false; }
    } refuse;
    const std::vector<uint8_t> old = firmwareLike(5000, 16);
    // Even identical images produce output, so the refusing sink is reached and the whole
    // difference must report failure.
    EXPECT_FALSE(bsdiffStream(old.data(), old.size(), old.data(), old.size(), refuse));
}
