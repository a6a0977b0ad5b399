// The compressed upload container: its nine-byte header, a stream any raw LZMA2 decoder reads, the refusal of
// data that does not shrink, and the checks of its reader.
#include <gtest/gtest.h>
#include <lzma.h>

#include <filesystem>
#include <string>
#include <vector>

#include "korvel/log/log.h"
#include "korvel/upgrade/lzma_container.h"
#include "patch_reader.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

using namespace korvel;
using namespace korvel::test;

TEST(LzmaContainer, HeaderThenARawLzma2StreamAtPresetFive) {
    TempDir dir;
    LogCapture log;
    // 0x12345 is 74565 bytes, the size that the log lines below report.
    const std::vector<uint8_t> raw = firmwareLike(0x12345, 31);
    const std::string src = dir.write("fwheader.bin", raw), dst = dir.file("fwheader.bin.lzma");
    ASSERT_TRUE(compressFile(src, dst));
    const std::vector<uint8_t> c = TempDir::read(dst);
    ASSERT_GT(c.size(), 9u);
    EXPECT_LT(c.size(), raw.size());
    EXPECT_EQ(std::string(c.begin(), c.begin() + 4), "lzma");
    // Preset 5 uses an 8 MiB dictionary: LZMA2 property 22 (2 << (22 / 2 + 11) bytes).
    EXPECT_EQ(c[4], 0x16);
    // The raw length is stored little-endian in bytes 5 to 8, after the four magic bytes and the
    // property byte.
    EXPECT_EQ(le32(c, 5), 0x12345u);
    EXPECT_EQ(c.back(), 0x00) << "LZMA2 end marker";

    // Any raw LZMA2 decoder with an 8 MiB dictionary reads the stream back.
    lzma_options_lzma opt{};
    opt.dict_size = 8u << 20;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
    std::vector<uint8_t> back(raw.size());
    // The LZMA2 stream begins right after the nine-byte header.
    size_t inPos = 9, outPos = 0;
    ASSERT_EQ(lzma_raw_buffer_decode(filters, nullptr, c.data(), &inPos, c.size(), back.data(), &outPos,
                                     back.size()),
              LZMA_OK);
    // The decoder used all of the input, so nothing follows the stream's end marker.
    EXPECT_EQ(inPos, c.size());
    EXPECT_EQ(back, raw);

    EXPECT_TRUE(log.contains("start to encode, file size = 74565", kLogDebug));
    EXPECT_TRUE(
        log.contains("compress successfully: " + src + " 74565 --> " + std::to_string(c.size()), kLogInfo));
}

TEST(LzmaContainer, RandomBytesDoNotShrinkAndFail) {
    TempDir dir;
    LogCapture log;
    const std::string src = dir.write("rand.bin", randomBytes(50000, 32));
    // Random data does not shrink; encoding fails with liblzma's LZMA_BUF_ERROR, which it returns
    // when it runs out of output space, and no output file is left behind.
    EXPECT_FALSE(compressFile(src, dir.file("rand.lzma")));
    EXPECT_TRUE(log.contains("lzma encode2 failed, error code = " + std::to_string(LZMA_BUF_ERROR)));
    EXPECT_FALSE(std::filesystem::exists(dir.file("rand.lzma")));

    // A missing source is refused before any output is opened.
    EXPECT_FALSE(compressFile(dir.file("none"), dir.file("x")));
    EXPECT_TRUE(log.contains("file does not exist: " + dir.file("none")));
    // The destination's directory does not exist, so opening it fails.
    EXPECT_FALSE(compressFile(dir.write("ok.bin", firmwareLike(4000, 1)), dir.file("no/such/dir")));
    EXPECT_TRUE(log.contains("open file failed: " + dir.file("no/such/dir")));
}

TEST(LzmaContainer, ReaderReturnsTheRawBytesAndRefusesDamagedContainers) {
    const std::vector<uint8_t> raw = firmwareLike(20000, 33);
    const std::optional<std::vector<uint8_t>> c = lzmaContainerEncode(raw.data(), raw.size());
    ASSERT_TRUE(c);
    const std::optional<std::vector<uint8_t>> back = lzmaContainerDecode(c->data(), c->size(), 1 << 20);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, raw);

    // A larger dictionary than the encoder's still reads the stream (64 MiB, property 28).
    std::vector<uint8_t> largerDictionary = *c;
    // For an even property p the dictionary is 2 << (p / 2 + 11) bytes: 28 gives 2 << 25, 64 MiB.
    largerDictionary[4] = 28;
    const auto withLarger = lzmaContainerDecode(largerDictionary.data(), largerDictionary.size(), 1 << 20);
    ASSERT_TRUE(withLarger);
    EXPECT_EQ(*withLarger, raw);

    // Writes n little-endian into the raw length field, bytes 5 to 8.
    auto withLength = [&](uint32_t n) {
        std::vector<uint8_t> b = *c;
        for (int i = 0; i < 4; ++i)
            b[5 + i] = static_cast<uint8_t>(n >> (8 * i));
        return b;
    };
    std::vector<uint8_t> magic = *c;
    magic[0] = 'L';
    std::vector<uint8_t> props = *c;
    // LZMA2 dictionary properties go up to 40.
    props[4] = 41; // above the largest dictionary property
    std::vector<uint8_t> hugeDictionary = *c;
    // An odd property gives 3 << (p / 2 + 11) bytes: 29 gives 3 << 25.
    hugeDictionary[4] = 29; // 96 MiB: more than a camera gives its decoder
    std::vector<uint8_t> corrupt = *c;
    corrupt[c->size() / 2] ^= 0xFF;
    std::vector<uint8_t> trailing = *c;
    trailing.push_back(0);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        size_t limit;
    };
    const Case cases[] = {
        {"header cut", std::vector<uint8_t>(c->begin(), c->begin() + 8), 1 << 20},
        {"magic", magic, 1 << 20},
        {"dictionary property", props, 1 << 20},
        {"dictionary too large", hugeDictionary, 1 << 20},
        {"stream cut", std::vector<uint8_t>(c->begin(), c->end() - 5), 1 << 20},
        {"corrupt stream", corrupt, 1 << 20},
        {"bytes after the stream", trailing, 1 << 20},
        {"raw length too small", withLength(19999), 1 << 20},
        {"raw length too large", withLength(20001), 1 << 20},
        {"raw length over the limit", *c, 19999},
    };
    for (const Case& k : cases) {
        std::string why;
        // Each refusal also fills why with a reason.
        EXPECT_FALSE(lzmaContainerDecode(k.bytes.data(), k.bytes.size(), k.limit, &why)) << k.name;
        EXPECT_FALSE(why.empty()) << k.name;
    }
}
