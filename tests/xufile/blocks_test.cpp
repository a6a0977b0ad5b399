// The 60-byte blocks of resource file transfer, against bytes worked out by hand (CRC values computed once
// with an independent CRC-16/USB routine in python3).
#include "korvel/link/xu_file_blocks.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

using namespace korvel;

namespace {

XuFileBlock blockOf(std::initializer_list<std::pair<size_t, std::vector<uint8_t>>> parts) {
    XuFileBlock b{};
    for (const auto& [offset, bytes] : parts)
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(offset));
    return b;
}

std::vector<uint8_t> text(const char* s) {
    return std::vector<uint8_t>(s, s + std::char_traits<char>::length(s));
}

std::vector<uint8_t> counting(uint8_t from, size_t n) {
    std::vector<uint8_t> v(n);
    std::iota(v.begin(), v.end(), from);
    return v;
}

} // namespace

TEST(XuFileBlocks, HostBlocksHaveTheirFixedLayout) {
    EXPECT_EQ(finishBlock(), blockOf({{0, {1}}}));

    // Thumbnail request: 96 x 54 at quality 90, path from byte 7.
    EXPECT_EQ(downloadRequestBlock(96, 54, 90, "/app/private/mask0.jpg"),
              blockOf({{0, {0, 0x60, 0x00, 0x36, 0x00, 0x5A, 0x00}}, {7, text("/app/private/mask0.jpg")}}));
    // Full file: 1536 x 864 at quality 0.
    EXPECT_EQ(downloadRequestBlock(1536, 864, 0, "/app/private/loop3.mp4"),
              blockOf({{0, {0, 0x00, 0x06, 0x60, 0x03, 0x00, 0x00}}, {7, text("/app/private/loop3.mp4")}}));

    // Upload announce of 102 bytes in 51-byte packets.
    EXPECT_EQ(uploadAnnounceBlock(102, "/app/private/mask1.jpg"),
              blockOf({{0, {0, 0x66, 0x00, 0x00, 0x00, 0x33, 0x00}}, {7, text("/app/private/mask1.jpg")}}));
}

TEST(XuFileBlocks, LongestPathsKeepTheirTerminatingZero) {
    const std::string path51(51, 'p');
    const XuFileBlock request = downloadRequestBlock(96, 54, 90, path51);
    EXPECT_EQ(request[57], 'p');
    EXPECT_EQ(request[58], 0);
    EXPECT_EQ(request[59], 0);

    const XuFileBlock announce = uploadAnnounceBlock(1, std::string(50, 'p'));
    EXPECT_EQ(announce[56], 'p');
    EXPECT_EQ(announce[57], 0);
    EXPECT_EQ(announce[58], 0);
}

TEST(XuFileBlocks, UploadDataCrcLeavesOutTheTypeByte) {
    const std::vector<uint8_t> file = counting(0, 102);
    // Packet 1: bytes 0-50; packet 2: bytes 51-101. CRC over bytes 1-59 with bytes 5-6 zero.
    EXPECT_EQ(uploadDataBlock(1, file.data(), 51),
              blockOf({{0, {4, 1, 0, 0, 0, 0x19, 0x7B, 51, 0}}, {9, counting(0, 51)}}));
    EXPECT_EQ(uploadDataBlock(2, file.data() + 51, 51),
              blockOf({{0, {4, 2, 0, 0, 0, 0xF5, 0xB7, 51, 0}}, {9, counting(51, 51)}}));

    // A short last packet: CRC over bytes 1 .. 8+n only.
    const XuFileBlock shortBlock = uploadDataBlock(7, reinterpret_cast<const uint8_t*>("abc"), 3);
    EXPECT_EQ(shortBlock, blockOf({{0, {4, 7, 0, 0, 0, 0x9F, 0xF8, 3, 0, 'a', 'b', 'c'}}}));
    EXPECT_EQ(uploadDataCrc(shortBlock, 3), 0xF89F);
}

TEST(XuFileBlocks, DownloadDataCrcCoversTheTypeByte) {
    // The camera's block for packet 7 with "abc": CRC over bytes 0-11 with bytes 5-6 zero.
    const XuFileBlock camera = blockOf({{0, {2, 7, 0, 0, 0, 0x04, 0xD9, 3, 0, 'a', 'b', 'c'}}});
    const DownloadData data = parseDownloadData(camera);
    EXPECT_EQ(data.type, 2);
    EXPECT_EQ(data.packet, 7u);
    EXPECT_EQ(data.length, 3);
    EXPECT_EQ(data.crc, 0xD904);
    EXPECT_EQ(downloadDataCrc(camera, 3), 0xD904);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.data), data.length), "abc");

    // A full block: CRC over all 60 bytes.
    XuFileBlock full = blockOf({{0, {2, 1, 0, 0, 0, 0, 0, 51, 0}}, {9, counting(0, 51)}});
    EXPECT_EQ(downloadDataCrc(full, 51), 0xE6C1);
    full[5] = 0x12; // the CRC field itself is not covered
    EXPECT_EQ(downloadDataCrc(full, 51), 0xE6C1);
}

TEST(XuFileBlocks, ResendBlockIsTheReceivedBlockAskingForAnotherPacket) {
    const XuFileBlock received = blockOf({{0, {2, 5, 0, 0, 0, 0xAA, 0xBB, 51, 0}}, {9, counting(200, 51)}});
    XuFileBlock expected = received;
    expected[0] = 3;
    expected[1] = 4;
    EXPECT_EQ(resendBlock(received, 4), expected);
}

TEST(XuFileBlocks, CameraBlocksAreReadFieldByField) {
    const XuFileBlock infoBlock =
        blockOf({{0, {1, 1, 0x0D, 0, 0, 0, 0x66, 0x02, 0, 0, 51, 0, 0x3A, 0x35, 0x8C, 0xDC}},
                 {16, text("/app/private/mask2.jpg")}});
    const DownloadInfo info = parseDownloadInfo(infoBlock);
    EXPECT_EQ(info.type, 1);
    EXPECT_EQ(info.state, 1);
    EXPECT_EQ(info.packets, 13u);
    EXPECT_EQ(info.size, 614u);
    EXPECT_EQ(info.chunk, 51);
    EXPECT_EQ(info.crc32, 0xDC8C353Au);
    EXPECT_EQ(info.name, "/app/private/mask2.jpg");

    // A name that fills bytes 16-59 without a zero is cut at the block's end.
    XuFileBlock unterminated = infoBlock;
    std::fill(unterminated.begin() + 16, unterminated.end(), 'n');
    EXPECT_EQ(parseDownloadInfo(unterminated).name, std::string(44, 'n'));

    const UploadState state = parseUploadState(blockOf({{0, {1, 0xE8, 0x03, 0, 0, 0x00, 0x00, 0x10, 0}}}));
    EXPECT_EQ(state.state, 1);
    EXPECT_EQ(state.done, 1000u);
    EXPECT_EQ(state.size, 0x100000u);
}
