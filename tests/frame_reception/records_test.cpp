// Download request and state records of selector 4 and the frame checksum, against bytes worked out by hand.
#include <gtest/gtest.h>

#include "korvel/upgrade/frame_records.h"

namespace korvel {
namespace {

// The expected head is the request byte, then offset 0x01020304, length 0x00A00000 and pack length
// 0x40000, each as a little-endian 32-bit word, 13 bytes in all. The path follows from byte 13,
// and the rest of the block stays zero.
TEST(FrameRecords, StartRequestLayout) {
    DownloadRequest request;
    request.req = kDownloadReqGenerate;
    request.offsetOrRestartSeq = 0x01020304;
    request.len = 0x00A00000; // 10 MiB
    request.packLen = kDownloadPackLen;
    request.path = "/app/updater/fw";
    const platform::XuBlock block = encodeDownloadRequest(request);
    platform::XuBlock expected{};
    const uint8_t head[13] = {0x05, 0x04, 0x03, 0x02, 0x01, 0x00, 0x00, 0xA0, 0x00, 0x00, 0x00, 0x04, 0x00};
    std::copy(std::begin(head), std::end(head), expected.begin());
    const char* path = "/app/updater/fw";
    std::copy(path, path + 15, expected.begin() + 13);
    EXPECT_EQ(block, expected);
}

// A restart puts the packet number, 7, where the offset goes. Fields left unset encode as zero.
TEST(FrameRecords, RestartRequestCarriesThePacketInTheOffsetField) {
    DownloadRequest request;
    request.req = kDownloadReqRestart;
    request.offsetOrRestartSeq = 7;
    const platform::XuBlock block = encodeDownloadRequest(request);
    platform::XuBlock expected{};
    expected[0] = 3;
    expected[1] = 7;
    EXPECT_EQ(block, expected);
}

// 60 characters do not fit. The path field runs from byte 13 to byte 59, so 46 characters are kept
// and byte 59 stays 0 as the terminator.
TEST(FrameRecords, LongestPathKeepsItsTerminator) {
    DownloadRequest request;
    request.path = std::string(60, 'p');
    const platform::XuBlock block = encodeDownloadRequest(request);
    for (size_t i = 13; i < 59; ++i)
        EXPECT_EQ(block[i], 'p') << i;
    EXPECT_EQ(block[59], 0);
}

// The state head is 17 bytes: the state byte, then startSeq, fileLen, offset and packLen, each
// read as a little-endian 32-bit word. The path starts at byte 17.
TEST(FrameRecords, StateDecodes) {
    platform::XuBlock block{};
    const uint8_t head[17] = {0x01, 0x02, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x10, 0x00,
                              0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00};
    std::copy(std::begin(head), std::end(head), block.begin());
    const char* path = "/log/quen_log.tar.gz";
    std::copy(path, path + 20, block.begin() + 17);
    const DownloadState state = decodeDownloadState(block);
    EXPECT_EQ(state.state, 1);
    EXPECT_EQ(state.startSeq, 2u);
    EXPECT_EQ(state.fileLen, 0x0010000Au);
    EXPECT_EQ(state.offset, 0u);
    EXPECT_EQ(state.packLen, 0x40000u);
    EXPECT_EQ(state.path, "/log/quen_log.tar.gz");
}

// Without a terminator, the path takes all 43 bytes from byte 17 to the block's end.
TEST(FrameRecords, StatePathWithoutTerminatorStopsAtTheBlockEnd) {
    platform::XuBlock block{};
    std::fill(block.begin() + 17, block.end(), 'x');
    EXPECT_EQ(decodeDownloadState(block).path, std::string(43, 'x'));
}

// A state path holds at most 43 characters, so a longer requested path matches one cut at exactly
// 43. Any other difference fails, whether a cut at 42 or a missing last character.
TEST(FrameRecords, PathMatchAllowsOnlyTheCutThatTheStateForces) {
    EXPECT_TRUE(downloadPathMatches("/app/updater/ug", "/app/updater/ug"));
    EXPECT_FALSE(downloadPathMatches("/app/updater/u", "/app/updater/ug"));
    const std::string longPath = "/" + std::string(45, 'a');
    EXPECT_TRUE(downloadPathMatches(longPath.substr(0, 43), longPath));
    EXPECT_FALSE(downloadPathMatches(longPath.substr(0, 42), longPath));
}

TEST(FrameRecords, FrameCrcTakesTheFieldAsZero) {
    // seq 1, crc field filled in, len 4, "ABCD"; zlib.crc32 of the frame with the field zeroed is 0x3CCA2B87.
    const uint8_t frame[16] = {0x01, 0x00, 0x00, 0x00, 0x87, 0x2B, 0xCA, 0x3C,
                               0x04, 0x00, 0x00, 0x00, 'A',  'B',  'C',  'D'};
    // The CRC is computed with bytes 4 to 7 taken as zero, so a frame whose field already holds
    // the CRC gives the same value back. readFrameHeader reads the three words little-endian.
    EXPECT_EQ(frameCrc(frame, sizeof frame), 0x3CCA2B87u);
    const FrameHeader header = readFrameHeader(frame);
    EXPECT_EQ(header.seq, 1u);
    EXPECT_EQ(header.crc, 0x3CCA2B87u);
    EXPECT_EQ(header.len, 4u);
}

} // namespace
} // namespace korvel
