// The simulated camera as a sender of files in video frames: its records on selector 4 and the frames of its
// stream, against bytes worked out by hand (CRCs from python3's zlib.crc32). The file is "ABCDEFGHIJ", sent
// in packets of 4 bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "sim/frame_sender.h"

namespace camsim {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using korvel::platform::XuBlock;

// An idle frame is a single zero byte.
const Bytes kIdle = {0};
// Each packet is a little-endian u32 seq, a u32 CRC, a u32 data length and then the data. Ten
// bytes in 4-byte packets split as 4, 4 and 2.
const Bytes kPacket1 = {0x01, 0, 0, 0, 0x87, 0x2B, 0xCA, 0x3C, 0x04, 0, 0, 0, 'A', 'B', 'C', 'D'};
const Bytes kPacket2 = {0x02, 0, 0, 0, 0xD1, 0x29, 0xB3, 0xF0, 0x04, 0, 0, 0, 'E', 'F', 'G', 'H'};
const Bytes kPacket3 = {0x03, 0, 0, 0, 0xD5, 0xA1, 0xA0, 0x57, 0x02, 0, 0, 0, 'I', 'J'};

// Lays out a request block: the request byte, then value, len and packLen as little-endian u32s at
// offsets 1, 5 and 9, then the path from offset 13.
XuBlock request(uint8_t req, uint32_t value, uint32_t len, uint32_t packLen, const std::string& path) {
    XuBlock b{};
    b[0] = req;
    for (int i = 0; i < 4; ++i) {
        b[1 + i] = static_cast<uint8_t>(value >> (8 * i));
        b[5 + i] = static_cast<uint8_t>(len >> (8 * i));
        b[9 + i] = static_cast<uint8_t>(packLen >> (8 * i));
    }
    std::copy(path.begin(), path.end(), b.begin() + 13);
    return b;
}

class Sender : public ::testing::Test {
protected:
    // mkdtemp gives each test its own sandbox holding log/file with ten bytes. The sender's root
    // is set to that sandbox, and paths in requests are resolved inside it.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "camsim-sender-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        fs::create_directories(root / "log");
        std::ofstream(root / "log/file") << "ABCDEFGHIJ";
        sender.root = root;
    }
    void TearDown() override { fs::remove_all(root); }
    void start() {
        // Request 0 with len 0 and packLen 4 starts sending the whole file in 4-byte packets,
        // which moves the sender to state 1.
        sender.request(request(0, 0, 0, 4, "/log/file"));
        ASSERT_EQ(sender.state(), 1);
        sender.streamOn();
    }
    fs::path root;
    FrameSender sender;
};

TEST_F(Sender, StreamStartsWithFiveIdleFramesThenWrapsToStartSeq) {
    // Before any request, the stream yields only idle frames.
    EXPECT_EQ(sender.nextFrame(), kIdle); // nothing requested
    start();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(sender.nextFrame(), kIdle) << i;
    EXPECT_EQ(sender.nextFrame(), kPacket1);
    EXPECT_EQ(sender.nextFrame(), kPacket2);
    EXPECT_EQ(sender.nextFrame(), kPacket3);
    // After packet 3 the stream wraps back to packet 1.
    EXPECT_EQ(sender.nextFrame(), kPacket1);
    // A new stream session starts with idle frames again and goes on where it was.
    sender.streamOn();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(sender.nextFrame(), kIdle) << i;
    EXPECT_EQ(sender.nextFrame(), kPacket2);
}

TEST_F(Sender, RestartSendsFromThePacketAndWrapsThere) {
    start();
    for (int i = 0; i < 6; ++i)
        sender.nextFrame();
    // Request 3 with value 2 restarts at packet 2, and from then on the wrap also returns to
    // packet 2 instead of packet 1.
    sender.request(request(3, 2, 0, 0, ""));
    EXPECT_EQ(sender.nextFrame(), kPacket2);
    EXPECT_EQ(sender.nextFrame(), kPacket3);
    EXPECT_EQ(sender.nextFrame(), kPacket2);
    // Out-of-range restarts change nothing.
    sender.request(request(3, 0, 0, 0, ""));
    sender.request(request(3, 4, 0, 0, ""));
    EXPECT_EQ(sender.nextFrame(), kPacket3);
    EXPECT_EQ(sender.restarts(), 1);
}

TEST_F(Sender, StateRecordLayout) {
    start();
    const XuBlock b = sender.stateRecord();
    XuBlock expected{};
    // The record holds a state byte, then four little-endian u32 fields, the second being the
    // file's 10 bytes and the fourth the packet length 4. The path starts at offset 17.
    const uint8_t head[17] = {1, 1, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0};
    std::copy(std::begin(head), std::end(head), expected.begin());
    const std::string path = "/log/file";
    std::copy(path.begin(), path.end(), expected.begin() + 17);
    EXPECT_EQ(b, expected);
    // Request 2 reports state 2 and the stream falls back to idle. Request 1 then returns the
    // sender to state 0 and clears the path.
    sender.request(request(2, 0, 0, 0, ""));
    EXPECT_EQ(sender.stateRecord()[0], 2);
    EXPECT_EQ(sender.nextFrame(), kIdle);
    sender.request(request(1, 0, 0, 0, ""));
    EXPECT_EQ(sender.stateRecord()[0], 0);
    EXPECT_EQ(sender.stateRecord()[17], 0); // no path while idle
}

TEST_F(Sender, RangeWithinTheFile) {
    // Offset 4 with length 3 selects "EFG", which fits in one 4-byte packet. The frame is the
    // 12-byte header plus 3 data bytes, 15 in all.
    sender.request(request(0, 4, 3, 4, "/log/file"));
    ASSERT_EQ(sender.state(), 1);
    EXPECT_EQ(sender.packetCount(), 1u);
    sender.streamOn();
    for (int i = 0; i < 5; ++i)
        sender.nextFrame();
    const Bytes frame = sender.nextFrame();
    ASSERT_EQ(frame.size(), 15u);
    EXPECT_EQ(Bytes(frame.begin() + 12, frame.end()), (Bytes{'E', 'F', 'G'}));
}

struct Refusal {
    const char* what;
    XuBlock block;
};

TEST_F(Sender, RefusedStartsLeaveTheSenderIdle) {
    std::ofstream(root / "log/big") << std::string(100, 'x');
    // A 99-byte buffer limit makes the 100-byte file too large to send.
    sender.bufferLimit = 99;
    const std::vector<Refusal> cases = {
        {"packLen 0", request(0, 0, 0, 0, "/log/file")},
        {"frame larger than the stream's largest", request(0, 0, 0, 1382400 - 11, "/log/file")},
        {"offset at the end of the file", request(0, 10, 0, 4, "/log/file")},
        {"missing file", request(0, 0, 0, 4, "/log/none")},
        {"directory", request(0, 0, 0, 4, "/log")},
        {"outside the sandbox", request(0, 0, 0, 4, "/../file")},
        {"relative path", request(0, 0, 0, 4, "log/file")},
        {"range larger than the buffer", request(0, 0, 0, 4, "/log/big")},
    };
    for (const auto& c : cases) {
        sender.request(c.block);
        EXPECT_EQ(sender.state(), 0) << c.what;
    }
    // The largest frame the stream carries is still accepted.
    sender.request(request(0, 0, 0, 1382400 - 12, "/log/file"));
    EXPECT_EQ(sender.state(), 1);
    // A start while streaming is ignored.
    sender.request(request(0, 0, 0, 4, "/log/file"));
    EXPECT_EQ(sender.packetCount(), 1u);
}

TEST_F(Sender, SourceThatShrinksBeforeStreamingReportsFive) {
    start();
    // The file shrinks to 3 bytes after the start was accepted. When the first data frame is due,
    // the sender sends idle instead and reports state 5.
    std::ofstream(root / "log/file") << "ABC";
    for (int i = 0; i < 5; ++i)
        sender.nextFrame();
    EXPECT_EQ(sender.nextFrame(), kIdle);
    EXPECT_EQ(sender.state(), 5);
    EXPECT_EQ(sender.stateRecord()[0], 5);
}

TEST_F(Sender, GenerateAnswersSevenThenStreams) {
    // With generateReads = 2, request 5 reports state 7 for the first two record reads, already
    // naming length 10, packet length 4 and the path. The third read reports state 1.
    sender.generateReads = 2;
    sender.request(request(5, 0, 10, 4, "/log/file"));
    for (int i = 0; i < 2; ++i) {
        const XuBlock b = sender.stateRecord();
        EXPECT_EQ(b[0], 7);
        EXPECT_EQ(b[5], 10); // what it will send is named already
        EXPECT_EQ(b[14], 0);
        EXPECT_EQ(b[13], 4);
        EXPECT_EQ(b[17], '/');
    }
    EXPECT_EQ(sender.stateRecord()[0], 1);
}

TEST(StreamFaults, LossDuplicationAndReordering) {
    StreamFaultPlayer player;
    std::deque<Bytes> out;
    VideoStreamFaults faults;
    // Packet 2 is lost the first time it is played and passes the second time.
    faults.losePackets = {{2, 1}};
    player.play(faults, kPacket2, out);
    EXPECT_TRUE(out.empty());
    player.play(faults, kPacket2, out);
    ASSERT_EQ(out.size(), 1u);
    // Duplication 1.0 always emits the frame twice.
    faults.duplication = 1.0;
    out.clear();
    player.play(faults, kPacket1, out);
    EXPECT_EQ(out, (std::deque<Bytes>{kPacket1, kPacket1}));
    faults.duplication = 0;
    // With reordering 1.0 each frame is held back. After reordering is turned off, kPacket3 frees
    // them, and they come out as 2, 1, 3.
    faults.reordering = 1.0;
    out.clear();
    player.play(faults, kPacket1, out);
    EXPECT_TRUE(out.empty());
    player.play(faults, kPacket2, out); // held frames come one at a time
    faults.reordering = 0;
    player.play(faults, kPacket3, out);
    EXPECT_EQ(out, (std::deque<Bytes>{kPacket2, kPacket1, kPacket3}));
    // Corruption changes the bytes but keeps the frame's length.
    faults.corruption = 1.0;
    out.clear();
    player.play(faults, kPacket3, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NE(out.front(), kPacket3);
    EXPECT_EQ(out.front().size(), kPacket3.size());
}

} // namespace
} // namespace camsim
