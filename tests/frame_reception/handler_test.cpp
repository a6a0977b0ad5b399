// The frame handler: which frames are stored, which are ignored and with what line, and that nothing is ever
// written outside the frame's own slot. The range is "ABCDEFGHIJ" in packets of 4 bytes: three packets, the
// last one 2 bytes long. CRCs were worked out with python3's zlib.crc32.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvel/upgrade/frame_reception.h"
#include "support/log_capture.h"

namespace korvel {
namespace {

using Bytes = std::vector<uint8_t>;

// Builds a frame as the handler reads it: seq, crc and len as little-endian 32-bit words, 12 bytes
// in all, then the data. len may differ from the data size so that bad frames can be built.
Bytes frame(uint32_t seq, uint32_t crc, const std::string& data, uint32_t len) {
    Bytes out;
    for (uint32_t v : {seq, crc, len})
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}
// This overload uses the data's own size as len.
Bytes frame(uint32_t seq, uint32_t crc, const std::string& data) {
    return frame(seq, crc, data, static_cast<uint32_t>(data.size()));
}

// The three valid packets of "ABCDEFGHIJ", each with its correct CRC.
const Bytes kPacket1 = frame(1, 0x3CCA2B87, "ABCD");
const Bytes kPacket2 = frame(2, 0xF0B329D1, "EFGH");
const Bytes kPacket3 = frame(3, 0x57A0A1D5, "IJ");

// A streaming state for /app/updater/ug with the given range and packet length, as the camera
// would announce it.
DownloadState announced(uint32_t fileLen, uint32_t packLen) {
    DownloadState st;
    st.state = kDownloadStreaming;
    st.fileLen = fileLen;
    st.packLen = packLen;
    st.path = "/app/updater/ug";
    return st;
}

class FrameHandler : public ::testing::Test {
protected:
    // Every test starts from a 10-byte range in 4-byte packets. That is 3 packets, the last one 2
    // bytes.
    void SetUp() override { ASSERT_TRUE(rx.prepare(announced(10, 4))); }
    void feed(const Bytes& bytes) {
        // An exact-size copy, so that a read past the frame shows under the sanitizers.
        Bytes copy = bytes;
        rx.handleFrame(copy.data(), copy.size());
    }
    // Returns the slot's bytes, or "<empty>" when packetData gives null for that seq.
    std::string stored(uint32_t seq) const {
        uint32_t len = 0;
        const uint8_t* data = rx.packetData(seq, len);
        return data ? std::string(reinterpret_cast<const char*>(data), len) : std::string("<empty>");
    }
    FrameReception rx;
    test::LogCapture log;
};

struct IgnoredFrame {
    const char* what;
    Bytes bytes;
    const char* line;
};

TEST_F(FrameHandler, IgnoresEveryBadFrameWithItsLine) {
    // The header-only case shows that 12 bytes are refused too, so a frame needs data after its
    // header. The seq 0 and seq 4 frames carry correct CRCs, so only their seq refuses them. With
    // len 0xFFFFFFF4, the line logged is the pack_len check rather than a size check. "size 17 !=
    // 16" is 12 + 5 bytes against 12 + len 4.
    const std::vector<IgnoredFrame> cases = {
        {"idle frame", {0}, "received size is less than 12 : 1"},
        {"header only", frame(1, 0, "", 0), "received size is less than 12 : 12"},
        {"seq 0", frame(0, 0x92A2BA16, "ABCD"), "invalid seq = 0"},
        {"seq past the last packet", frame(4, 0x326D0B15, "IJ"), "invalid seq = 4"},
        {"middle packet short", frame(2, 0, "EFG"), "invalid seq = 2, pack_len = 3"},
        {"last packet longer than the rest of the range", frame(3, 0xB6CF7589, "IJKL"),
         "invalid seq = 3, pack_len = 4"},
        {"len claims more than the slot holds", frame(1, 0, "ABCD", 0xFFFFFFF4u),
         "invalid seq = 1, pack_len = 4294967284"},
        {"correct CRC, one byte more than len", frame(2, 0x46966720, "EFGHX", 4), "size 17 != 16"},
        {"frame shorter than its len", frame(2, 0, "EF", 4), "size 14 != 16"},
        {"CRC mismatch", frame(1, 0x3CCA2B86, "ABCD"), "invalid crc: 0x3cca2b86 in seq 1"},
    };
    for (const auto& c : cases) {
        log.clear();
        feed(c.bytes);
        EXPECT_TRUE(log.contains(c.line)) << c.what;
        // Each refused frame logs exactly one line.
        EXPECT_EQ(log.lines().size(), 1u) << c.what;
    }
    // After all the bad frames, no slot is filled and rcvdMax is still 0.
    EXPECT_EQ(rx.rcvdMax(), 0u);
    for (uint32_t seq = 1; seq <= 3; ++seq)
        EXPECT_EQ(stored(seq), "<empty>") << seq;
}

TEST_F(FrameHandler, StoresValidPacketsInTheirSlotsInAnyOrder) {
    // Packet 3 arriving first raises rcvdMax to 3 and logs the line. Packet 1, below it, is stored
    // without that line.
    feed(kPacket3);
    EXPECT_TRUE(log.contains("trans_file_rcvd_seq = 3"));
    EXPECT_EQ(rx.rcvdMax(), 3u);
    log.clear();
    feed(kPacket1);
    EXPECT_EQ(rx.rcvdMax(), 3u); // a lower packet does not lower it
    EXPECT_FALSE(log.containsFragment("trans_file_rcvd_seq"));
    EXPECT_EQ(stored(1), "ABCD");
    EXPECT_EQ(stored(2), "<empty>");
    EXPECT_EQ(stored(3), "IJ");
}

TEST_F(FrameHandler, RepeatedPacketsAreIgnored) {
    feed(kPacket1);
    feed(kPacket2);
    // advanceDoneSeq returns 2 once packets 1 and 2 are stored.
    EXPECT_EQ(rx.advanceDoneSeq(), 2u);
    log.clear();
    feed(kPacket1); // at or below doneSeq
    EXPECT_TRUE(log.contains("repeated pack seq 1"));
    feed(kPacket3);
    log.clear();
    // Packet 3 was stored but advanceDoneSeq was not called again. Its second copy is still
    // refused while it sits above doneSeq, and the stored bytes stay as they were.
    feed(kPacket3); // stored but not yet counted
    EXPECT_TRUE(log.contains("repeated pack seq 3"));
    EXPECT_EQ(stored(3), "IJ");
}

TEST_F(FrameHandler, FramesOutsideStreamingAreIgnored) {
    // Outside kDownloadStreaming every frame is refused. The log line carries the state value.
    rx.setState(kDownloadFinished);
    feed(kPacket1);
    EXPECT_TRUE(log.contains("2 not trans state"));
    EXPECT_EQ(stored(1), "<empty>");
}

TEST_F(FrameHandler, DoneSeqStopsAtTheFirstGap) {
    feed(kPacket1);
    feed(kPacket3);
    log.clear();
    // With packets 1 and 3 stored, the count stops at 1. The gap line names the empty slot, i = 1
    // holding seq 0, which is packet 2's. Once packet 2 arrives, the count runs on to 3.
    EXPECT_EQ(rx.advanceDoneSeq(), 1u);
    EXPECT_TRUE(log.contains("done_seq = 1"));
    EXPECT_TRUE(log.contains("invalid i = 1, seq = 0"));
    feed(kPacket2);
    EXPECT_EQ(rx.advanceDoneSeq(), 3u);
}

TEST_F(FrameHandler, RaisedRcvdMaxCountsOnlyStoredSlots) {
    feed(kPacket1);
    // raiseRcvdMaxToTotal lifts rcvdMax to the total of 3, but advanceDoneSeq still counts only
    // stored slots and stops at 1.
    rx.raiseRcvdMaxToTotal();
    EXPECT_EQ(rx.rcvdMax(), 3u);
    EXPECT_EQ(rx.advanceDoneSeq(), 1u);
}

// An 8-byte range in 4-byte packets makes 2 packets with a full last one. A 2-byte packet 2 is
// refused, and a 4-byte one is stored.
TEST(FrameReceptionRange, ExactMultipleOfPackLenEndsWithAFullPacket) {
    FrameReception rx;
    ASSERT_TRUE(rx.prepare(announced(8, 4)));
    EXPECT_EQ(rx.total(), 2u);
    test::LogCapture log;
    Bytes shortLast = frame(2, 0, "EF");
    rx.handleFrame(shortLast.data(), shortLast.size());
    EXPECT_TRUE(log.contains("invalid seq = 2, pack_len = 2"));
    Bytes p1 = kPacket1, p2 = kPacket2;
    rx.handleFrame(p1.data(), p1.size());
    rx.handleFrame(p2.data(), p2.size());
    EXPECT_EQ(rx.advanceDoneSeq(), 2u);
    uint32_t len = 0;
    ASSERT_NE(rx.packetData(2, len), nullptr);
    EXPECT_EQ(len, 4u);
}

// A range of 0 makes 0 packets, so even packet 1 has an invalid seq.
TEST(FrameReceptionRange, EmptyRangeHasNoPackets) {
    FrameReception rx;
    ASSERT_TRUE(rx.prepare(announced(0, 4)));
    EXPECT_EQ(rx.total(), 0u);
    test::LogCapture log;
    Bytes p1 = kPacket1;
    rx.handleFrame(p1.data(), p1.size());
    EXPECT_TRUE(log.contains("invalid seq = 1"));
}

// prepare refuses a packet length of 0 and leaves total at 0.
TEST(FrameReceptionRange, ZeroPackLenIsRefused) {
    FrameReception rx;
    EXPECT_FALSE(rx.prepare(announced(10, 0)));
    EXPECT_EQ(rx.total(), 0u);
}

} // namespace
} // namespace korvel
