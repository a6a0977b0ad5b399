#include "korvel/base/file_reader.h"
#include "korvel/base/md5.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <vector>

using namespace korvel;

namespace {

std::string hexOf(const char* s) {
    return md5Hex(md5(s, std::strlen(s)));
}

// Bytes (i * 7) mod 251: no run repeats at a 4096-byte period, so a chunk fed twice or skipped changes the
// digest.
std::vector<uint8_t> pattern(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>((i * 7) % 251);
    return v;
}

} // namespace

TEST(Md5, TestSuiteOfTheDefiningDocument) {
    EXPECT_EQ(hexOf(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(hexOf("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(hexOf("message digest"), "f96b697d7cb7938d525a2f31aaf161d0");
    EXPECT_EQ(hexOf("12345678901234567890123456789012345678901234567890123456789012345678901234567890"),
              "57edf4a22be3c955ac49da2e2107b67a");
}

TEST(Md5, PiecesPeekAndRestartAfterFinish) {
    Md5 h;
    h.update("a", 1);
    EXPECT_EQ(md5Hex(h.peek()), "0cc175b9c0f1b6a831c399e269772661"); // md5("a")
    h.update("bc", 2);
    EXPECT_EQ(md5Hex(h.finish()), "900150983cd24fb0d6963f7d28e17f72");
    h.update("ab", 2); // a finished object starts a new message
    EXPECT_EQ(md5Hex(h.finish()), "187ef4436122d1cc2f40dc2b92f0eba0");
    Md5 moved = std::move(h);
    EXPECT_EQ(md5Hex(moved.finish()), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(Md5, HexIsLowerCaseAndZeroFilled) {
    Md5Digest d{};
    d[0] = 0x0A;
    d[15] = 0xF0;
    EXPECT_EQ(md5Hex(d), "0a0000000000000000000000000000f0");
}

TEST(Md5File, RangesAcrossChunkBoundaries) {
    test::TempDir dir;
    const std::string path = dir.write("data.bin", pattern(10000));
    // Expected digests computed with Python's hashlib over the same pattern.
    struct Case {
        uint64_t offset;
        uint64_t length;
        const char* hex;
    } cases[] = {
        {0, kToFileEnd, "018b2477dacde0f3980e695a1d86f43f"},
        {0, 10000, "018b2477dacde0f3980e695a1d86f43f"},
        {100, 9000, "d795fab0acae9288b0c4aefb2ece6f98"},
        {4096, kToFileEnd, "048bb5d8383a4d79bc11ee1abb02ff7b"},
        {10000, kToFileEnd, "d41d8cd98f00b204e9800998ecf8427e"},
    };
    for (const auto& c : cases) {
        const auto d = md5File(path, c.offset, c.length);
        ASSERT_TRUE(d.has_value()) << c.offset;
        EXPECT_EQ(md5Hex(*d), c.hex) << c.offset << "+" << c.length;
    }
}

TEST(Md5File, RangeBeyondTheFileOrMissingFileGivesNothing) {
    test::TempDir dir;
    const std::string path = dir.write("data.bin", pattern(100));
    EXPECT_FALSE(md5File(path, 0, 101).has_value());
    EXPECT_FALSE(md5File(path, 101).has_value());
    EXPECT_FALSE(md5File(path, 50, UINT64_MAX - 10).has_value());
    EXPECT_FALSE(md5File(dir.file("absent.bin")).has_value());
    EXPECT_FALSE(md5File(dir.path().string()).has_value()); // a directory is not a file
    // Nor is a FIFO: opening it must not wait for a writer.
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    EXPECT_FALSE(md5File(dir.file("fifo")).has_value());
    EXPECT_FALSE(FileReader(dir.file("fifo")).isOpen());
}

TEST(FileReader, ChunksCoverTheRangeInOrder) {
    test::TempDir dir;
    const auto bytes = pattern(10000);
    FileReader file(dir.write("data.bin", bytes));
    ASSERT_TRUE(file.isOpen());
    EXPECT_EQ(file.size(), 10000u);
    std::vector<size_t> sizes;
    std::vector<uint8_t> seen;
    EXPECT_TRUE(file.forEachChunk(5, 9000, kFileChunk, [&](const uint8_t* p, size_t n) {
        sizes.push_back(n);
        seen.insert(seen.end(), p, p + n);
    }));
    EXPECT_EQ(sizes, (std::vector<size_t>{4096, 4096, 808}));
    EXPECT_TRUE(std::equal(seen.begin(), seen.end(), bytes.begin() + 5));
    uint8_t tail[4];
    EXPECT_FALSE(file.readAt(9998, tail, 4));
    EXPECT_TRUE(file.readAt(9996, tail, 4));
    EXPECT_EQ(tail[3], bytes[9999]);
}
