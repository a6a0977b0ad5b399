// The patch list: its layout read byte by byte, its segments applied by the test's own reader, the same file
// whatever the number of threads, the progress it steps, and its refusals.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "korvel/base/md5.h"
#include "korvel/log/log.h"
#include "korvel/upgrade/dev_upgrade_private.h"
#include "korvel/upgrade/patch_list_apply.h"
#include "korvel/upgrade/patch_list_builder.h"
#include "korvel/upgrade/patch_list_format.h"
#include "patch_reader.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

using namespace korvel;
using namespace korvel::test;

namespace {

// An old image and a new one with edits, an inserted and a deleted region, of equal length.
struct ImagePair {
    std::vector<uint8_t> old, nw;
};

// Both images come out len bytes long. The inserted block and the removed block are the same size.
// With len 40000, nw is the edited image with 700 fresh bytes added at 20000 and [10000, 10700)
// removed, so the fresh bytes end up at [19300, 20000).
ImagePair imagePair(size_t len, uint32_t seed) {
    ImagePair p;
    p.old = firmwareLike(len, seed);
    p.nw = p.old;
    // Bytes at 50, 1581, 3112 and so on are raised by 3, wrapping modulo 256. These edits are made
    // before the insert and the erase, so later bytes have moved from where they were edited.
    for (size_t i = 50; i < len; i += 1531)
        p.nw[i] += 3;
    // The seed is shifted by one so the inserted bytes are not a copy of the start of the old
    // image.
    const std::vector<uint8_t> fresh = firmwareLike(700, seed + 1);
    p.nw.insert(p.nw.begin() + len / 2, fresh.begin(), fresh.end());
    // The erase lies below the insert point, so it does not disturb the inserted block. It only
    // moves that block 700 bytes towards the front.
    p.nw.erase(p.nw.begin() + len / 4, p.nw.begin() + len / 4 + 700);
    return p;
}

// zlib crc32 started from 0 over len bytes at offset at. The header and every record store this
// value over their first 60 bytes.
uint32_t zcrc(const std::vector<uint8_t>& b, size_t at, size_t len) {
    return static_cast<uint32_t>(::crc32(0, b.data() + at, static_cast<uInt>(len)));
}

// An empty range counts as zero. The reserved tails of the header and records are checked with
// this.
bool allZero(const std::vector<uint8_t>& b, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
        if (b[i] != 0) return false;
    return true;
}

// Each test gets its own temporary directory with the old image as devFw.bin and the new one as
// pkg.bin. outPath is only named, not created, so a test can check whether a build left it behind.
struct ListFixture : ::testing::Test {
    ListFixture() {
        pair = imagePair(40000, 21);
        oldPath = dir.write("devFw.bin", pair.old);
        newPath = dir.write("pkg.bin", pair.nw);
        outPath = dir.file("patch.bin");
    }
    // A 4096-byte step cuts the 40000-byte test image into many segments. The larger product steps
    // would leave it as one.
    PatchListOptions options(unsigned threads = 1) const {
        PatchListOptions o;
        o.segmentStep = 4096;
        o.threads = threads;
        return o;
    }
    TempDir dir;
    ImagePair pair;
    std::string oldPath, newPath, outPath;
    // A cut below the step, then step-sized segments, and the image length.
    std::vector<uint32_t> offsets{1000, 40000};
};

} // namespace

TEST_F(ListFixture, LayoutReadByteByByteRebuildsTheNewImage) {
    ASSERT_TRUE(buildPatchList(oldPath, newPath, outPath, offsets, options()));
    const std::vector<uint8_t> list = TempDir::read(outPath);
    // Segments: [0,1000) then 4096-byte pieces from 1000 up to 40000: 1000 + 9 * 4096 = 37864, then the rest.
    const std::vector<std::pair<uint32_t, uint32_t>> segs{
        {0, 1000},     {1000, 4096},  {5096, 4096},  {9192, 4096},  {13288, 4096}, {17384, 4096},
        {21480, 4096}, {25576, 4096}, {29672, 4096}, {33768, 4096}, {37864, 2136}};
    const uint32_t count = static_cast<uint32_t>(segs.size());

    // The list begins with one 64-byte header and one 64-byte record per segment. With 11 segments
    // the first patch starts at 64 * 12 = 768.
    ASSERT_GE(list.size(), 64u * (count + 1));
    // Header layout: "bspt" magic at 0, first patch offset at 4, whole list length at 8, segment
    // count at 12, zeros from 16 to 60, and the CRC of bytes 0..59 at 60.
    EXPECT_EQ(std::string(list.begin(), list.begin() + 4), "bspt");
    EXPECT_EQ(le32(list, 4), 64u * (count + 1));
    EXPECT_EQ(le32(list, 8), list.size());
    EXPECT_EQ(le32(list, 12), count);
    EXPECT_TRUE(allZero(list, 16, 60));
    EXPECT_EQ(le32(list, 60), zcrc(list, 0, 60));

    // 0xEE fills every byte that no segment writes, so a gap in the segments shows up in the final
    // comparison.
    std::vector<uint8_t> rebuilt(pair.old.size(), 0xEE);
    uint32_t nextPatch = 64u * (count + 1);
    for (uint32_t k = 0; k < count; ++k) {
        SCOPED_TRACE(k);
        // Record k sits at 64 * (k + 1). Its fields are: index at 0, patch offset at 4, patch size
        // at 8, segment start at 12, segment length at 16, MD5 of the patch at 20..35, zeros to
        // 60, and its own CRC at 60.
        const size_t r = 64u * (k + 1);
        EXPECT_EQ(le32(list, r), k);
        const uint32_t at = le32(list, r + 4), size = le32(list, r + 8);
        EXPECT_EQ(at, nextPatch) << "patches back to back in segment order";
        nextPatch = at + size;
        EXPECT_EQ(le32(list, r + 12), segs[k].first);
        EXPECT_EQ(le32(list, r + 16), segs[k].second);
        const std::vector<uint8_t> patch(list.begin() + at, list.begin() + at + size);
        const Md5Digest digest = md5(patch.data(), patch.size());
        EXPECT_TRUE(std::equal(digest.begin(), digest.end(), list.begin() + r + 20));
        EXPECT_TRUE(allZero(list, r + 36, r + 60));
        EXPECT_EQ(le32(list, r + 60), zcrc(list, r, 60));

        // Both images have the same length. So each segment's patch is applied to the old bytes at
        // the same start and length it covers in the new image.
        const std::vector<uint8_t> oldSeg(pair.old.begin() + segs[k].first,
                                          pair.old.begin() + segs[k].first + segs[k].second);
        const std::optional<DecodedPatch> decoded = decodeSinglePatch(patch);
        ASSERT_TRUE(decoded);
        const std::optional<std::vector<uint8_t>> seg = applySteps(oldSeg, *decoded);
        ASSERT_TRUE(seg);
        ASSERT_EQ(seg->size(), segs[k].second);
        std::copy(seg->begin(), seg->end(), rebuilt.begin() + segs[k].first);
    }
    // The last patch must end exactly at the list's end, so no bytes trail after it.
    EXPECT_EQ(nextPatch, list.size());
    EXPECT_EQ(rebuilt, pair.nw);

    // The library's applier agrees, and no segment patch is left behind.
    std::vector<uint8_t> applied;
    std::string why;
    // The library applier takes raw buffers, fills applied, and writes a reason into why when it
    // refuses.
    EXPECT_TRUE(applyPatchList(pair.old.data(), pair.old.size(), list.data(), list.size(), applied, &why))
        << why;
    EXPECT_EQ(applied, pair.nw);
    // Segment patches are written beside outPath during the build and must all be removed once the
    // list is put together.
    for (uint32_t k = 0; k < count; ++k)
        EXPECT_FALSE(std::filesystem::exists(segmentPatchName(outPath, k)));
    // The temporary name is the output path followed by ".tmp" and the segment index.
    EXPECT_EQ(segmentPatchName(outPath, 7), outPath + ".tmp7");
}

TEST_F(ListFixture, SameFileWhateverTheNumberOfThreads) {
    ASSERT_TRUE(buildPatchList(oldPath, newPath, outPath, offsets, options(1)));
    const std::vector<uint8_t> serial = TempDir::read(outPath);
    // Each thread count, including 0, must give a byte-for-byte copy of the single-thread list.
    for (unsigned threads : {2u, 3u, 0u}) {
        const std::string other = dir.file("patch" + std::to_string(threads) + ".bin");
        ASSERT_TRUE(buildPatchList(oldPath, newPath, other, offsets, options(threads)));
        EXPECT_EQ(TempDir::read(other), serial) << threads << " threads";
    }
}

TEST_F(ListFixture, LogsEachSegmentAndTheResult) {
    LogCapture log;
    ASSERT_TRUE(buildPatchList(oldPath, newPath, outPath, offsets, options(2)));
    const std::vector<uint8_t> list = TempDir::read(outPath);
    // The start line carries segment index, start and length. Segment 10 is the last one, starting
    // at 37864 with 2136 bytes.
    EXPECT_TRUE(log.contains("bsdiff start 0 0 1000", kLogInfo));
    EXPECT_TRUE(log.contains("bsdiff start 10 37864 2136", kLogInfo));
    // The size of patch 0 comes from record 0's size field.
    const uint32_t size0 = le32(list, 64 + 8);
    // For segment 0 the success line gives its index, its patch offset 768 (after the header and
    // 11 records), its size, and where it ends: 768 + size0.
    EXPECT_TRUE(log.contains("bsdiff successfully 0, 768, " + std::to_string(size0) + ", total size " +
                                 std::to_string(768 + size0),
                             kLogInfo));
    EXPECT_TRUE(log.contains("generate patch list successfully: " + outPath, kLogInfo));
}

TEST_F(ListFixture, ProgressStepsWhenSegmentsPassEachShare) {
    struct Case {
        int share;
        int steps;
    };
    // Share 4: thresholds 10000, 20000, 30000, 40000, passed by the segments ending at 13288, 21480, 33768
    // and 40000. Share 1: one threshold at 40000. Share 0: no stepping.
    const Case cases[] = {{4, 4}, {1, 1}, {0, 0}, {100, 11}};
    for (const Case& c : cases) {
        int steps = 0;
        PatchListOptions o = options(2);
        o.progressShare = c.share;
        o.stepProgress = [&] { ++steps; };
        ASSERT_TRUE(buildPatchList(oldPath, newPath, outPath, offsets, o));
        EXPECT_EQ(steps, c.steps) << "share " << c.share;
    }
}

TEST_F(ListFixture, TaskVariantStepsOnlyInAFirmwareUpgrade) {
    DevUpgradePrivate d(nullptr, [](const std::string&) { return nullptr; });
    // Without a camera the step is the common one: one 0x2000000-byte step covers this image.
    d.progress = 10;
    ASSERT_TRUE(buildPatchList(d, oldPath, newPath, outPath, {40000}, 1));
    EXPECT_EQ(d.progress, 11);
    // One segment in the list shows the whole 40000-byte image fell under the common step.
    EXPECT_EQ(le32(TempDir::read(outPath), 12), 1u);
    // Under the log task the same build succeeds, but progress must stay where the first build
    // left it.
    d.taskType = DevUgTaskLog;
    ASSERT_TRUE(buildPatchList(d, oldPath, newPath, outPath, {40000}, 1));
    EXPECT_EQ(d.progress, 11);
}

TEST_F(ListFixture, RefusesBeforeDiffingWhenInputsDoNotFit) {
    LogCapture log;
    // The package is one byte shorter than the device image. The build must refuse this on length
    // alone, before any segment is diffed.
    const std::vector<uint8_t> shorter(pair.nw.begin(), pair.nw.end() - 1);
    const std::string shortPath = dir.write("short.bin", shorter);
    EXPECT_FALSE(buildPatchList(oldPath, shortPath, outPath, offsets, options()));
    EXPECT_TRUE(log.contains("length not match " + oldPath + " vs " + shortPath));
    EXPECT_FALSE(log.containsFragment("bsdiff start"));

    EXPECT_FALSE(buildPatchList(dir.file("none"), newPath, outPath, offsets, options()));
    EXPECT_TRUE(log.contains("file does not exist: " + dir.file("none")));
    // Offsets that stop at 30000 leave the rest of the 40000-byte image without a segment, so the
    // build is refused before diffing.
    EXPECT_FALSE(buildPatchList(oldPath, newPath, outPath, {1000, 30000}, options()));
    EXPECT_FALSE(log.containsFragment("bsdiff start"));
    // None of the refused builds may leave a list file behind.
    EXPECT_FALSE(std::filesystem::exists(outPath));
}

TEST_F(ListFixture, ListLargerThanThePackageFails) {
    // Unrelated random images: every patch carries its segment whole, and the list outgrows the package.
    LogCapture log;
    const std::string a = dir.write("a.bin", randomBytes(40000, 1)),
                      b = dir.write("b.bin", randomBytes(40000, 2));
    EXPECT_FALSE(buildPatchList(a, b, outPath, offsets, options(2)));
    EXPECT_TRUE(log.containsFragment("patch list larger than the package"));
    EXPECT_FALSE(std::filesystem::exists(outPath));
    // All 11 temporary segment patches must be removed even when the build fails after diffing.
    for (uint32_t k = 0; k < 11; ++k)
        EXPECT_FALSE(std::filesystem::exists(segmentPatchName(outPath, k))) << k;
}

TEST_F(ListFixture, ApplierRefusesDamagedLists) {
    ASSERT_TRUE(buildPatchList(oldPath, newPath, outPath, offsets, options()));
    const std::vector<uint8_t> good = TempDir::read(outPath);
    // Patch 0's offset, read from record 0, lets one byte inside the first patch be corrupted.
    const uint32_t patch0 = le32(good, 64 + 4);

    // Overwrites one little-endian field of record k, then recomputes that record's CRC. Only the
    // check aimed at that field can then catch the damage.
    auto withRecord = [&](uint32_t k, size_t field, uint32_t value) {
        std::vector<uint8_t> b = good;
        const size_t r = 64u * (k + 1);
        for (int i = 0; i < 4; ++i)
            b[r + field + i] = static_cast<uint8_t>(value >> (8 * i));
        const uint32_t crc = zcrc(b, r, 60);
        for (int i = 0; i < 4; ++i)
            b[r + 60 + i] = static_cast<uint8_t>(crc >> (8 * i));
        return b;
    };
    std::vector<uint8_t> headerCrc = good;
    // Flipping a bit in the stored header CRC leaves the header contents intact.
    headerCrc[60] ^= 1;
    std::vector<uint8_t> recordCrc = good;
    // Byte 13 belongs to record 0's segment start. The record CRC is left stale, so the CRC check
    // must catch it.
    recordCrc[64 + 13] ^= 1;
    std::vector<uint8_t> patchByte = good;
    // The patch bytes change but record 0 still holds the old MD5.
    patchByte[patch0 + 30] ^= 1;
    struct Case {
        const char* name;
        std::vector<uint8_t> list;
        size_t imageLen;
    };
    // Record 2's start of 4000 falls inside record 1's [1000, 5096). A length of 4095 no longer
    // matches what patch 1 produces. An image one byte short makes the last segment end past it.
    const Case cases[] = {
        {"header crc", headerCrc, pair.old.size()},
        {"record crc", recordCrc, pair.old.size()},
        {"cut short", std::vector<uint8_t>(good.begin(), good.end() - 1), pair.old.size()},
        {"patch md5", patchByte, pair.old.size()},
        {"segments overlap", withRecord(2, 12, 4000), pair.old.size()},
        {"segment length differs from its patch", withRecord(1, 16, 4095), pair.old.size()},
        {"patch outside the list", withRecord(3, 8, 0x7FFFFFFF), pair.old.size()},
        {"records out of order", withRecord(4, 0, 5), pair.old.size()},
        {"segment past the image", good, pair.old.size() - 1},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out;
        std::string why;
        EXPECT_FALSE(applyPatchList(pair.old.data(), c.imageLen, c.list.data(), c.list.size(), out, &why))
            << c.name;
        EXPECT_FALSE(why.empty()) << c.name;
        // A refused list must leave the output empty, not partly rebuilt.
        EXPECT_TRUE(out.empty()) << c.name;
    }
}
