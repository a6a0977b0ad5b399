// Request/response exchanges over each link against a fake camera: answers, time-outs, error bits, late and
// stray answers, one-way and callback requests, concurrent callers.
#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <cstring>
#include <future>
#include <thread>

#include "rig.h"
#include "support/log_capture.h"

namespace korvel::test {
namespace {

using namespace std::chrono_literals;

class ExchangeTest : public ::testing::TestWithParam<LinkCase> {
protected:
    void SetUp() override {
        rig = std::make_unique<Rig>(GetParam().kind);
        ASSERT_EQ(rig->open(), 0);
    }
    void TearDown() override { rig.reset(); }

    // Polls the condition every millisecond and returns false once the limit has passed without it
    // turning true. Tests use it to wait for queue entries the engine's loop removes on its own
    // thread.
    bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 3s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    // Built fresh in SetUp for each test and link, then reset in TearDown so the next case starts
    // with a new camera and an empty queue.
    std::unique_ptr<Rig> rig;
};

// V2 frames carry no error bit: these run on the V3 links only.
using ErrorBitTest = ExchangeTest;

// Fourteen bytes, so a full answer of this payload makes sendMsgSync return 14 and fills a 14-byte
// callback block.
const Bytes kSerial = {'K', 'S', 'A', '5', '1', '1', '8', '0', '0', '0', '1', '2', '3', '4'};

TEST_P(ExchangeTest, SynchronousGetterReturnsThePayloadOfItsAnswer) {
    rig->answerAll([](const HostFrame&) { return kSerial; });
    DevMsg msg = serialNumberRequest(rig->engine());
    uint8_t buf[kMaxPayload] = {};
    // The return value is the payload length of the answer, here 14, and the payload is copied
    // into buf.
    EXPECT_EQ(rig->engine().sendMsgSync(&msg, buf, sizeof(buf), 1), 14);
    EXPECT_EQ(Bytes(buf, buf + 14), kSerial);

    // The request as the camera saw it: logical set 5 id 6 to node 7 is wire set 8, id 99, and node 13 (V3)
    // or 8 (V2).
    const std::vector<HostFrame> got = rig->camera().received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].frameType, kFrameRequest);
    EXPECT_EQ(got[0].seq, msg.seq);
    EXPECT_EQ(got[0].cmdSetWire, 8);
    EXPECT_EQ(got[0].cmdIdWire, 99);
    EXPECT_EQ(got[0].receiverWire, rig->v3() ? 13 : 8);
    EXPECT_TRUE(got[0].payload.empty());
    // The answered entry has to leave the queue, or later requests would find it still pending.
    EXPECT_EQ(rig->engine().queue().size(), 0u);
}

TEST_P(ExchangeTest, SilentCameraTimesOutAfterTwoWritesOfTheSameFrame) {
    LogCapture log;
    DevMsg msg = serialNumberRequest(rig->engine());
    uint8_t buf[kMaxPayload] = {};
    EXPECT_EQ(rig->engine().sendMsgSync(&msg, buf, sizeof(buf), 1), kSyncTimeout);

    // The network loop's keep-alive, due after two seconds, may go out too.
    std::vector<HostFrame> got;
    // Only frames with wire id 99 count, so a keep-alive sent during the wait does not change the
    // count of two.
    for (const HostFrame& f : rig->camera().received())
        if (f.cmdIdWire == 99) got.push_back(f);
    ASSERT_EQ(got.size(), 2u);
    // The resend repeats the first frame byte for byte, sequence number included, rather than
    // building a new one.
    EXPECT_EQ(got[0].raw, got[1].raw);
    EXPECT_TRUE(log.contains("try to resend packet: seq = " + std::to_string(msg.seq) + ", flag = 1", 400));
    EXPECT_EQ(rig->engine().queue().size(), 0u);
}

TEST_P(ErrorBitTest, ErrorBitFailsTheSynchronousRequestWith254) {
    const uint8_t wire = rig->hostWire();
    rig->camera().setResponder([wire](const HostFrame& f) {
        // The final true sets the error bit in the answer, and its payload must never reach the
        // caller.
        return std::vector<Bytes>{answer(f, {1, 2, 3}, wire, true)};
    });
    DevMsg msg = serialNumberRequest(rig->engine());
    uint8_t buf[kMaxPayload] = {};
    EXPECT_EQ(rig->engine().sendMsgSync(&msg, buf, sizeof(buf), 1), kSyncDeviceError);
}

TEST_P(ErrorBitTest, ErrorBitReachesTheCallbackAsResult254WithoutParsing) {
    const uint8_t wire = rig->hostWire();
    rig->camera().setResponder([wire](const HostFrame& f) {
        return std::vector<Bytes>{answer(f, {9, 9, 9, 9}, wire, true)};
    });
    std::promise<Bytes> delivered;
    std::atomic<int> parsed{0};
    DevMsg msg = serialNumberRequest(rig->engine());
    ASSERT_EQ(rig->engine().sendMsgAsyncCallback(
                  &msg,
                  [&](void*, const void* block) {
                      const auto* b = static_cast<const uint8_t*>(block);
                      // Five bytes are copied: the result byte and the first four bytes of the
                      // record area.
                      delivered.set_value(Bytes(b, b + 5));
                  },
                  nullptr, [&](const uint8_t*, void*, uint8_t) { ++parsed; }),
              0);
    auto future = delivered.get_future();
    ASSERT_EQ(future.wait_for(3s), std::future_status::ready);
    // 254 sits in the result byte and the record area stays zero, because the error answer's
    // payload is not copied.
    EXPECT_EQ(future.get(), (Bytes{254, 0, 0, 0, 0}));
    // A parser call would show that the error payload was parsed; it must stay at zero.
    EXPECT_EQ(parsed.load(), 0);
}

TEST_P(ExchangeTest, CallbackGetsTheParsedRecordAfterTheResultByte) {
    rig->answerAll([](const HostFrame&) { return Bytes{0x10, 0x20, 0x30, 0x40}; });
    std::promise<Bytes> delivered;
    // The context pointer is passed through unchanged to the callback, which checks it against
    // this address.
    void* const context = &delivered;
    DevMsg msg = serialNumberRequest(rig->engine());
    ASSERT_EQ(rig->engine().sendMsgAsyncCallback(
                  &msg,
                  [&](void* ctx, const void* block) {
                      EXPECT_EQ(ctx, context);
                      const auto* b = static_cast<const uint8_t*>(block);
                      delivered.set_value(Bytes(b, b + 1 + sizeof(uint32_t)));
                  },
                  context,
                  [](const uint8_t* payload, void* out, uint8_t result) {
                      // The result handed to the parser is the payload length: four bytes were
                      // answered.
                      ASSERT_EQ(result, 4);
                      // The record is written through its own type: the engine gives aligned storage.
                      *static_cast<uint32_t*>(out) = static_cast<uint32_t>(payload[0] + payload[3]);
                  }),
              0);
    auto future = delivered.get_future();
    ASSERT_EQ(future.wait_for(3s), std::future_status::ready);
    const Bytes block = future.get();
    EXPECT_EQ(block[0], 4);
    uint32_t record = 0;
    // Copied out with memcpy because block.data() + 1 is a plain byte vector offset and may not be
    // aligned for uint32_t.
    std::memcpy(&record, block.data() + 1, sizeof(record));
    EXPECT_EQ(record, 0x50u);
}

TEST_P(ExchangeTest, CallbackWithoutParserGetsTheRawPayload) {
    rig->answerAll([](const HostFrame&) { return kSerial; });
    std::promise<Bytes> delivered;
    DevMsg msg = serialNumberRequest(rig->engine());
    ASSERT_EQ(rig->engine().sendMsgAsyncCallback(
                  &msg,
                  [&](void*, const void* block) {
                      const auto* b = static_cast<const uint8_t*>(block);
                      // Without a parser the block is the length byte 14 followed by the 14 raw
                      // payload bytes, 15 in all.
                      delivered.set_value(Bytes(b, b + 15));
                  },
                  nullptr, nullptr),
              0);
    auto future = delivered.get_future();
    ASSERT_EQ(future.wait_for(3s), std::future_status::ready);
    Bytes expected = {14};
    expected.insert(expected.end(), kSerial.begin(), kSerial.end());
    EXPECT_EQ(future.get(), expected);
}

TEST_P(ExchangeTest, UnansweredCallbackRequestTimesOutWith253) {
    std::promise<Bytes> delivered;
    DevMsg msg = serialNumberRequest(rig->engine());
    ASSERT_EQ(rig->engine().sendMsgAsyncCallback(
                  &msg,
                  [&](void*, const void* block) {
                      // The whole block is readable on a time-out too (ASan would flag a short one).
                      const auto* b = static_cast<const uint8_t*>(block);
                      delivered.set_value(Bytes(b, b + 1 + kParsedRecordCapacity));
                  },
                  nullptr, nullptr),
              0);
    auto future = delivered.get_future();
    // The wait is longer than in the answered cases because the engine has to reach its own
    // time-out first.
    ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
    // Expected block: kSyncTimeout in byte 0 and zeros across the whole record capacity.
    Bytes expected(1 + kParsedRecordCapacity, 0);
    expected[0] = kSyncTimeout;
    EXPECT_EQ(future.get(), expected);
    EXPECT_EQ(rig->engine().queue().size(), 0u);
    EXPECT_EQ(rig->camera().receivedCount(), 1u); // callback requests are never resent
}

TEST_P(ExchangeTest, LateAnswerIsDroppedAndTheNextRequestGetsItsOwn) {
    DevMsg first = serialNumberRequest(rig->engine());
    uint8_t buf[kMaxPayload] = {};
    ASSERT_EQ(rig->engine().sendMsgSync(&first, buf, sizeof(buf), 1), kSyncTimeout);
    // The first request's frame is answered only now, after its caller gave up, with bytes that
    // differ from kSerial.
    const HostFrame late = rig->camera().received().front();
    rig->toHost(answer(late, {0xEE, 0xEE}, rig->hostWire()));

    rig->answerAll([](const HostFrame&) { return kSerial; });
    DevMsg second = serialNumberRequest(rig->engine());
    // Clearing buf means a 14-byte match can only come from the second answer, not from bytes left
    // over.
    std::memset(buf, 0, sizeof(buf));
    EXPECT_EQ(rig->engine().sendMsgSync(&second, buf, sizeof(buf), 1), 14);
    EXPECT_EQ(Bytes(buf, buf + 14), kSerial);
}

TEST_P(ExchangeTest, OneWayEntriesLeaveTheQueueWhenWritten) {
    // Both variants must leave the queue once written. needAck only changes the frame type the
    // camera sees.
    for (bool needAck : {false, true}) {
        const size_t before = rig->camera().receivedCount();
        DevMsg msg = rig->engine().message(1, 79, 1);
        msg.payload[0] = 50;
        msg.len = 16;
        ASSERT_EQ(rig->engine().sendMsgAsync(&msg, needAck), 0);
        ASSERT_TRUE(rig->camera().waitForFrames(before + 1, 3s));
        EXPECT_TRUE(waitUntil([&] { return rig->engine().queue().size() == 0; }));
        // The loop's own periodic frames may arrive around it: look for this one among what arrived after.
        const std::vector<HostFrame> frames = rig->camera().received();
        // The search starts at the count taken before sending, so frames from earlier rounds are
        // skipped.
        const auto f = std::find_if(frames.begin() + static_cast<std::ptrdiff_t>(before), frames.end(),
                                    [](const HostFrame& h) {
                                        return h.payload == Bytes{50, 0, 0, 0};
                                    });
        ASSERT_NE(f, frames.end());
        // Without an acknowledgement the frame goes out as one-way; with one it goes out as a
        // request.
        EXPECT_EQ(f->frameType, needAck ? kFrameRequest : kFrameOneWay);
    }
}

TEST_P(ExchangeTest, UpgradePauseKeepsQueuedFramesQueued) {
    rig->conn->loop().setUpgradePause(true);
    DevMsg msg = rig->engine().message(1, 79, 1);
    ASSERT_EQ(rig->engine().sendMsgAsync(&msg, false), 0);
    // Several paused rounds (a second each) pass.
    Clock::sleepMs(3000);
    EXPECT_EQ(rig->camera().receivedCount(), 0u);
    EXPECT_EQ(rig->engine().queue().size(), 1u);

    rig->conn->loop().setUpgradePause(false);
    // Clearing the pause lets the loop write the held frame, and the entry then leaves the queue.
    EXPECT_TRUE(rig->camera().waitForFrames(1, 3s));
    EXPECT_TRUE(waitUntil([&] { return rig->engine().queue().size() == 0; }));
}

TEST_P(ExchangeTest, ConcurrentSynchronousCallersEachGetTheirOwnAnswer) {
    // The camera echoes the request payload back, so every caller can recognise its own answer.
    rig->answerAll([](const HostFrame& f) { return f.payload; });
    constexpr int kThreads = 8;
    constexpr int kRequests = 6;
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRequests; ++i) {
                // Thread number, request number and a marker byte make each payload unique among
                // the 48 requests, so an answer delivered to the wrong caller fails the
                // comparison.
                const Bytes mine = {static_cast<uint8_t>(t), static_cast<uint8_t>(i), 0x5A};
                DevMsg msg = serialNumberRequest(rig->engine(), mine);
                uint8_t buf[kMaxPayload] = {};
                // Success needs both a return of 3, the echoed length, and the echoed bytes
                // themselves.
                if (rig->engine().sendMsgSync(&msg, buf, sizeof(buf), 10) == mine.size() &&
                    Bytes(buf, buf + mine.size()) == mine)
                    ++good;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    // 8 threads times 6 requests: every single request must have been answered correctly.
    EXPECT_EQ(good.load(), kThreads * kRequests);
    // No caller's entry stays behind; a periodic duty the loop queued meanwhile leaves within a round.
    EXPECT_TRUE(waitUntil([&] { return rig->engine().queue().size() == 0; }));
}

TEST_P(ExchangeTest, AnswerIsCutToTheCallersBuffer) {
    rig->answerAll([](const HostFrame&) { return kSerial; });
    DevMsg msg = serialNumberRequest(rig->engine());
    // The buffer is 8 bytes but only 4 are offered, so the upper half shows whether anything was
    // written past the stated size.
    uint8_t buf[8] = {};
    // The return value is still the full answer length of 14 even though only 4 bytes were copied.
    EXPECT_EQ(rig->engine().sendMsgSync(&msg, buf, 4, 1), 14);
    EXPECT_EQ(Bytes(buf, buf + 4), Bytes(kSerial.begin(), kSerial.begin() + 4));
    EXPECT_EQ(Bytes(buf + 4, buf + 8), Bytes(4, 0));
}

TEST_P(ExchangeTest, DirectWriteBypassesTheQueue) {
    rig->conn->loop().setUpgradePause(true);
    DevMsg msg = rig->engine().message(5, 11, 7);
    // The loop is paused, so the frame arriving proves the direct write skips the queue and the
    // loop.
    EXPECT_EQ(rig->engine().sendMsgAsyncDirectly(&msg), 0);
    ASSERT_TRUE(rig->camera().waitForFrames(1, 3s));
    // The frame type differs by link version: one-way on V3, request on V2.
    EXPECT_EQ(rig->camera().received()[0].frameType, rig->v3() ? kFrameOneWay : kFrameRequest);
    EXPECT_EQ(rig->engine().queue().size(), 0u);
}

// Uses the case's own name as the test-name suffix, for example ExchangeTest/NetV3.
std::string caseName(const ::testing::TestParamInfo<LinkCase>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(V3Links, ErrorBitTest,
                         ::testing::Values(LinkCase{"NetV3", LinkKind::kNetV3},
                                           LinkCase{"UsbV3", LinkKind::kUsbV3},
                                           LinkCase{"MtpV3", LinkKind::kMtpV3}),
                         caseName);
INSTANTIATE_TEST_SUITE_P(Links, ExchangeTest,
                         ::testing::Values(LinkCase{"NetV3", LinkKind::kNetV3},
                                           LinkCase{"NetV2", LinkKind::kNetV2},
                                           LinkCase{"UsbV3", LinkKind::kUsbV3},
                                           LinkCase{"UsbV2", LinkKind::kUsbV2},
                                           LinkCase{"MtpV3", LinkKind::kMtpV3}),
                         caseName);

} // namespace
} // namespace korvel::test
