// Frames the host must not act on: damaged, addressed elsewhere, requests, wrong token, and floods of
// garbage.
#include <gtest/gtest.h>

#include <random>

#include "korvel/protocol/frame_token.h"
#include "rig.h"
#include "support/log_capture.h"

namespace korvel::test {
namespace {

using namespace std::chrono_literals;

// An unsolicited frame the test sends after each bad one: once the host has dispatched it, the bad one has
// been looked at.
Reply marker() {
    Reply r;
    // Being one-way, the frame goes to the host's unsolicited handler instead of waiting to be
    // matched against a pending request.
    r.frameType = kFrameOneWay;
    r.seq = 0x4242;
    r.cmdSetWire = 2;
    r.cmdIdWire = 77;
    r.payload = {1};
    return r;
}

// name becomes the test's name suffix, v3 selects a V3 or V2 network link, and frame builds the
// bytes only when the case runs.
struct BadFrameCase {
    const char* name;
    bool v3;
    std::function<Bytes()> frame;
    const char* expectedLog; // nullptr: dropped without a log line
};

// Builds an answer on wire set 8, id 99 for the given sequence; in these cases no request is
// pending, so each frame is rejected for its own fault.
Reply responseTo(uint16_t seq, Bytes payload = {1, 2, 3}) {
    Reply r;
    r.seq = seq;
    r.cmdSetWire = 8;
    r.cmdIdWire = 99;
    r.payload = std::move(payload);
    return r;
}

// Installed with setFrameToken before each rig opens. The WrongToken case differs from it only in
// the last byte (0x67 instead of 0x66).
const std::array<uint8_t, 6> kToken = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};

class BadFrameTest : public ::testing::TestWithParam<BadFrameCase> {};

// Frames are handled in arrival order, so once the marker has been dispatched the bad frame has
// been checked. The test then requires that only the marker reached the unsolicited handler, and
// looks for the expected log line.
TEST_P(BadFrameTest, IsDroppedWithItsLogLine) {
    const BadFrameCase& c = GetParam();
    setFrameToken(kToken);
    Rig rig(c.v3 ? LinkKind::kNetV3 : LinkKind::kNetV2);
    std::mutex m;
    std::vector<uint16_t> seen;
    rig.host.unsolicited = [&](const DevMsg& msg) {
        std::lock_guard<std::mutex> lock(m);
        seen.push_back(msg.seq);
    };
    ASSERT_EQ(rig.open(), 0);
    LogCapture log;
    rig.toHost(c.frame());
    rig.toHost(rig.reply(marker()));
    // The spin takes the lock on every pass and gives up after three seconds, after which the
    // assertion below reports the empty list.
    const auto end = std::chrono::steady_clock::now() + 3s;
    while (std::chrono::steady_clock::now() < end) {
        std::lock_guard<std::mutex> lock(m);
        if (!seen.empty()) break;
    }
    std::lock_guard<std::mutex> lock(m);
    ASSERT_EQ(seen, std::vector<uint16_t>{0x4242});
    if (c.expectedLog)
        EXPECT_TRUE(log.contains(c.expectedLog)) << c.expectedLog;
    else
        EXPECT_FALSE(log.containsFragment("msg check failed"));
    // Clears the token so that the next tests run without one.
    setFrameToken({});
}

// Takes the frame by value and flips bit 0 of one byte, so the builder's output stays untouched.
Bytes corruptAt(Bytes frame, size_t at) {
    frame[at] ^= 0x01;
    return frame;
}

INSTANTIATE_TEST_SUITE_P(
    Frames, BadFrameTest,
    ::testing::Values(BadFrameCase{"HeaderCrc", true, [] { return corruptAt(buildV3(responseTo(1)), 6); },
                                   "msg check failed, ret_val = 5"},
                      BadFrameCase{"PayloadCrc", true, [] { return corruptAt(buildV3(responseTo(1)), 17); },
                                   "msg check failed, ret_val = 5"},
                      BadFrameCase{"Truncated", true,
                                   [] {
                                       // 20 payload bytes, then the last 5 are cut off; the
                                       // expected ret_val is 3, not the CRC's 5.
                                       Bytes f = buildV3(responseTo(1, Bytes(20, 7)));
                                       f.resize(f.size() - 5);
                                       return f;
                                   },
                                   "msg check failed, ret_val = 3"},
                      BadFrameCase{"OtherAddresseeV3", true,
                                   [] {
                                       Reply r = responseTo(1);
                                       r.receiverWire = 5;
                                       return buildV3(r);
                                   },
                                   "msg check failed, ret_val = 7"},
                      BadFrameCase{"UsbHostOnNetwork", true,
                                   [] {
                                       Reply r = responseTo(1);
                                       // The USB host's receiver address on a network link is
                                       // rejected, and the log line names the receiver value.
                                       r.receiverWire = kWireHostUsbV3;
                                       return buildV3(r);
                                   },
                                   "invalid receiver(v3): 10"},
                      BadFrameCase{"OtherAddresseeV2", false,
                                   [] {
                                       Reply r = responseTo(1);
                                       r.receiverWire = 3;
                                       return buildV2(r);
                                   },
                                   "invalid receiver(v3): 3"},
                      BadFrameCase{"CrcV2", false, [] { return corruptAt(buildV2(responseTo(1)), 13); },
                                   "msg check failed, ret_val = 5"},
                      BadFrameCase{"Request", true,
                                   [] {
                                       Reply r = responseTo(1);
                                       r.frameType = kFrameRequest;
                                       return buildV3(r);
                                   },
                                   "req frame is not supported at present, 99"},
                      BadFrameCase{"WrongToken", true,
                                   [] {
                                       Reply r = responseTo(1);
                                       r.cameraToken =
                                           std::array<uint8_t, 6>{0x11, 0x22, 0x33, 0x44, 0x55, 0x67};
                                       return buildV3(r);
                                   },
                                   "msg check failed, ret_val = 13"},
                      BadFrameCase{"BadStartByte", true, [] { return corruptAt(buildV3(responseTo(1)), 0); },
                                   nullptr},
                      BadFrameCase{"Empty", true, [] { return Bytes{}; }, nullptr}),
    [](const ::testing::TestParamInfo<BadFrameCase>& info) { return info.param.name; });

// The camera answers with the same token the host was given, echoes the request's sequence, and
// sends a two-byte payload.
TEST(BadInputTest, AnswerWithTheRightTokenIsAccepted) {
    setFrameToken(kToken);
    Rig rig(LinkKind::kNetV3);
    rig.camera().setResponder([](const HostFrame& f) {
        Reply r = responseTo(f.seq, {4, 5});
        r.cameraToken = kToken;
        return std::vector<Bytes>{buildV3(r)};
    });
    ASSERT_EQ(rig.open(), 0);
    DevMsg msg = serialNumberRequest(rig.engine());
    uint8_t buf[kMaxPayload] = {};
    // 2 is the payload length {4, 5}, which shows the answer passed the token check.
    EXPECT_EQ(rig.engine().sendMsgSync(&msg, buf, sizeof(buf), 1), 2);
    // The request carried the token as extension type 2.
    EXPECT_EQ(rig.camera().received().at(0).hostToken, kToken);
    setFrameToken({});
}

// The first answer is corrupted in the payload and the second is intact. The host must log the CRC
// failure, write the request a second time, and return the good payload.
TEST(BadInputTest, DamagedAnswerOnUsbIsDroppedAndTheResendIsAnswered) {
    Rig rig(LinkKind::kUsbV3);
    std::atomic<int> calls{0};
    // The counter is atomic because the responder runs on the camera's thread, not the test's.
    rig.camera().setResponder([&](const HostFrame& f) {
        Reply r = responseTo(f.seq, {4, 5});
        r.receiverWire = kWireHostUsbV3;
        Bytes frame = buildV3(r);
        return std::vector<Bytes>{calls++ == 0 ? corruptAt(frame, 17) : frame};
    });
    ASSERT_EQ(rig.open(), 0);
    LogCapture log;
    DevMsg msg = serialNumberRequest(rig.engine());
    uint8_t buf[kMaxPayload] = {};
    EXPECT_EQ(rig.engine().sendMsgSync(&msg, buf, sizeof(buf), 1), 2);
    EXPECT_TRUE(log.contains("msg check failed, ret_val = 5", 100));
    EXPECT_EQ(rig.camera().receivedCount(), 2u);
}

TEST(BadInputTest, GarbageFloodNeitherStallsNorCrashesTheLoop) {
    Rig rig(LinkKind::kNetV3);
    // Every request is answered with three bytes, so a working host returns 3 with 0xC0 first.
    rig.answerAll([](const HostFrame&) { return Bytes{0xC0, 0xFF, 0xEE}; });
    ASSERT_EQ(rig.open(), 0);
    LogCapture log; // keeps the flood's log lines off the console

    // A burst that fills the host's socket buffer with junk, half of it looking like frames.
    std::mt19937 random(1234);
    const int roundsBefore = rig.host.fileSteps.load();
    for (int i = 0; i < 5000; ++i) {
        Bytes junk(1 + random() % 1100);
        for (uint8_t& b : junk)
            b = static_cast<uint8_t>(random());
        // Odd-numbered datagrams start with 0xAA; this is the half of the flood that looks like
        // frames.
        if (i % 2) junk[0] = 0xAA;
        rig.toHost(junk);
    }
    // The loop went on with its rounds, and requests right after the burst are answered: the junk is drained
    // faster than one datagram per round.
    EXPECT_GT(rig.host.fileSteps.load(), roundsBefore);
    for (int i = 0; i < 5; ++i) {
        DevMsg msg = serialNumberRequest(rig.engine());
        uint8_t buf[kMaxPayload] = {};
        EXPECT_EQ(rig.engine().sendMsgSync(&msg, buf, sizeof(buf), 1), 3);
        EXPECT_EQ(buf[0], 0xC0);
    }
    // The loop is still running after the flood and the five requests.
    EXPECT_TRUE(rig.conn->loop().isRunning());
}

} // namespace
} // namespace korvel::test
