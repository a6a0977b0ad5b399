// The engine on the USB video link: the closed link, the one-transfer size limit, reads only while an answer
// is due, write failures and the reopen rule. Steps are driven by hand where the round matters.
#include <gtest/gtest.h>

#include <future>

#include "korvel/link/xu_operations.h"
#include "rig.h"
#include "support/log_capture.h"

namespace korvel::test {
namespace {

using namespace std::chrono_literals;

const char* const kPath = "usb#vid_3564&pid_fef6#cam0";

// Payload bytes run 1, 2, 3 and so on, so the last byte equals the payload size for sizes up to
// 255; len is 12 plus the payload, so 44 bytes give 56.
DevMsg withPayload(Engine& engine, size_t payloadBytes) {
    DevMsg msg = engine.message(1, 79, 1);
    for (size_t i = 0; i < payloadBytes; ++i)
        msg.payload[i] = static_cast<uint8_t>(i + 1);
    msg.len = static_cast<uint16_t>(12 + payloadBytes);
    return msg;
}

TEST(UsbEngineTest, ClosedLinkRefusesEverySendAndQueuesNothing) {
    Rig rig(LinkKind::kUsbV3); // not opened
    LogCapture log;
    Engine& engine = rig.engine();
    DevMsg msg = serialNumberRequest(engine);
    uint8_t buf[kMaxPayload];
    // Each of the four sends in this test is refused before anything is queued or written, and
    // each logs the not-open line once, which gives the count of 4 checked below.
    EXPECT_EQ(engine.sendMsgSync(&msg, buf, sizeof(buf), 1), kSyncNotOpen);
    EXPECT_EQ(engine.sendMsgAsync(&msg, false), kSendNotOpen);
    EXPECT_EQ(engine.sendMsgAsyncDirectly(&msg), kSendNotOpen);

    // The callback holds a copy of alive; once the local is reset, watch can expire only if the
    // refused send has let go of its copy of the callback.
    auto alive = std::make_shared<int>(0);
    std::weak_ptr<int> watch = alive;
    bool called = false;
    EXPECT_EQ(engine.sendMsgAsyncCallback(
                  &msg, [&called, alive](void*, const void*) { called = true; }, nullptr, nullptr),
              kSendNotOpen);
    alive.reset();
    EXPECT_TRUE(watch.expired()) << "the refused callback must be released";
    EXPECT_FALSE(called);

    EXPECT_EQ(engine.queue().size(), 0u);
    EXPECT_EQ(log.count(std::string("uvc device: ") + kPath + " not open yet!"), 4);
    EXPECT_FALSE(log.containsFragment("sendMsgSync, cmd_id"));
}

// On V3 the frame is len plus 4, so 44 payload bytes make 60 and fit while 45 make 61. When len
// itself is over 60 (49 bytes give 61) the log shows len; at 48 bytes len is 60 and the frame, 64,
// is logged. On V2 the frame is len alone, so 48 bytes fit.
struct LengthCase {
    const char* name;
    bool v3;
    size_t payloadBytes;
    int expected;       // sendMsgAsync result
    const char* queued; // log line of the refusal (level 100)
    const char* direct; // log line of the direct write's refusal (level 200)
};

class UsbLengthTest : public ::testing::TestWithParam<LengthCase> {};

TEST_P(UsbLengthTest, OneTransferCarriesAWholeFrameOrNothing) {
    const LengthCase& c = GetParam();
    Rig rig(c.v3 ? LinkKind::kUsbV3 : LinkKind::kUsbV2);
    ASSERT_EQ(rig.conn->links().usb.open(), 0); // steps by hand, no loop thread
    Engine& engine = rig.engine();
    LogCapture log;

    // The same size goes through all three send paths: queued, sync with no reply buffer and zero
    // wait, then direct.
    DevMsg msg = withPayload(engine, c.payloadBytes);
    EXPECT_EQ(engine.sendMsgAsync(&msg, false), c.expected);
    msg = withPayload(engine, c.payloadBytes);
    // A fitting frame gets no answer within a zero wait and times out; an oversize one is refused
    // as too long.
    EXPECT_EQ(engine.sendMsgSync(&msg, nullptr, 0, 0), c.expected == 0 ? kSyncTimeout : kSyncTooLong);
    msg = withPayload(engine, c.payloadBytes);
    EXPECT_EQ(engine.sendMsgAsyncDirectly(&msg), c.expected);

    if (c.expected == 0) {
        // One transmit step writes the queued frame; the sync message is not among the writes.
        engine.txMsg();
        ASSERT_EQ(rig.camera().receivedCount(), 2u); // the direct write and the queued frame
        const HostFrame f = rig.camera().received()[1];
        EXPECT_LE(f.raw.size(), kUsbMaxFrame);
        EXPECT_EQ(f.payload.size(), c.payloadBytes);
        EXPECT_EQ(f.payload.back(), c.payloadBytes);
    } else {
        EXPECT_EQ(engine.queue().size(), 0u);
        EXPECT_EQ(rig.camera().receivedCount(), 0u);
        EXPECT_TRUE(log.contains(c.queued, 100));
        EXPECT_TRUE(log.contains(c.queued, 200)); // sendMsgSync's level
        EXPECT_TRUE(log.contains(c.direct, 200));
    }
}

// V3 frames on this link are the message's len plus 4 bytes of payload block header.
INSTANTIATE_TEST_SUITE_P(
    Lengths, UsbLengthTest,
    ::testing::Values(LengthCase{"V3Fits", true, 44, 0, "", ""},
                      LengthCase{"V3FrameOver", true, 45, kSendTooLong,
                                 "data len 61 > uvc max payload len 60",
                                 "Data len 61 > uvc max payload len 60"},
                      LengthCase{"V3LenAtLimit", true, 48, kSendTooLong,
                                 "data len 64 > uvc max payload len 60",
                                 "Data len 64 > uvc max payload len 60"},
                      LengthCase{"V3LenOver", true, 49, kSendTooLong, "data len 61 > uvc max payload len 60",
                                 "Data len 61 > uvc max payload len 60"},
                      LengthCase{"V2AtLimit", false, 48, 0, "", ""},
                      LengthCase{"V2Over", false, 49, kSendTooLong, "data len 61 > uvc max payload len 60",
                                 "Data len 61 > uvc max payload len 60"}),
    [](const ::testing::TestParamInfo<LengthCase>& info) { return info.param.name; });

TEST(UsbEngineTest, MessagesAreReadOnlyWhileAnAnswerIsAwaitedAndAtMostEveryFiveMilliseconds) {
    Rig rig(LinkKind::kUsbV3);
    ASSERT_EQ(rig.conn->links().usb.open(), 0);
    Engine& engine = rig.engine();
    Clock::time_point now = Clock::now() + 1h; // ahead of the clock: the test sets the times
    // Each step receives, then transmits, at a time the test chooses, so the read gaps are exact
    // milliseconds rather than real time.
    auto stepAt = [&](std::chrono::milliseconds later) {
        now += later;
        engine.rxMsg(now);
        engine.txMsg(now);
    };

    stepAt(20ms);
    DevMsg oneWay = withPayload(engine, 4);
    // oneWay is written in the next step; since no answer is awaited, neither that step nor the
    // one after reads anything.
    ASSERT_EQ(engine.sendMsgAsync(&oneWay, true), 0);
    stepAt(20ms);
    stepAt(20ms);
    EXPECT_EQ(rig.camera().receivedCount(), 1u);
    EXPECT_EQ(rig.uvc->messageReads.load(), 0);

    DevMsg request = serialNumberRequest(engine);
    ASSERT_EQ(engine.sendMsgAsyncCallback(
                  &request, [](void*, const void*) {}, nullptr, nullptr),
              0);
    stepAt(20ms); // written
    stepAt(4ms);  // an answer cannot have come yet
    EXPECT_EQ(rig.uvc->messageReads.load(), 0);
    // Reads are 5 ms apart, starting from the write: 4 ms after it was too soon, and 4 + 1 reaches
    // the gap.
    stepAt(1ms);
    EXPECT_EQ(rig.uvc->messageReads.load(), 1);
    // The next read is again due 5 ms after the previous one, so 4 ms later nothing is read.
    stepAt(4ms);
    EXPECT_EQ(rig.uvc->messageReads.load(), 1);
    stepAt(1ms);
    EXPECT_EQ(rig.uvc->messageReads.load(), 2);
    // The callback request gives up a second after it was written; then nothing is read any more.
    stepAt(990ms);
    EXPECT_EQ(rig.uvc->messageReads.load(), 2);
    stepAt(20ms);
    stepAt(20ms);
    EXPECT_EQ(rig.uvc->messageReads.load(), 2);
    // The timed-out request has left the queue, which is why reading stopped.
    EXPECT_EQ(engine.queue().size(), 0u);
}

TEST(UsbEngineTest, FailedWritesAreLogged) {
    Rig rig(LinkKind::kUsbV3);
    ASSERT_EQ(rig.conn->links().usb.open(), 0);
    // Both paths fail here: the queued path only logs it in txMsg, while the direct path returns
    // kSendWriteFailed to the caller.
    rig.uvc->failWrites = true;
    LogCapture log;
    DevMsg msg = withPayload(rig.engine(), 4);
    ASSERT_EQ(rig.engine().sendMsgAsync(&msg, false), 0);
    rig.engine().txMsg();
    EXPECT_TRUE(log.contains("UVS_SET failed in txMsg", 200));
    EXPECT_TRUE(log.containsFragment("KsProperty failed, Error: -1"));
    EXPECT_EQ(rig.engine().sendMsgAsyncDirectly(&msg), kSendWriteFailed);
    EXPECT_TRUE(log.contains("message send failed in sendMsgAsyncDirectly", 100));
}

TEST(UsbEngineTest, SixNotConnectedReadsInARowReopenTheDevice) {
    Rig rig(LinkKind::kUsbV3);
    ASSERT_EQ(rig.conn->links().usb.open(), 0);
    ASSERT_EQ(rig.platform->opens(), 1);
    LogCapture log;
    uint8_t block[kUsbMaxFrame];

    // Five, then a good read: the count starts again.
    rig.uvc->notConnectedReads = 5;
    // Five not-connected reads stay below the run of six, and the good read that follows starts
    // the count again.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(uvcExtGet(*rig.conn, kXuControl, block), -1);
    EXPECT_EQ(uvcExtGet(*rig.conn, kXuControl, block), 0);
    rig.uvc->notConnectedReads = 5;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(uvcExtGet(*rig.conn, kXuControl, block), -1);
    // Five more after the restart leave the run at five, so the device is still on its first open.
    EXPECT_FALSE(log.contains("Try to reopen device."));
    EXPECT_EQ(rig.platform->opens(), 1);

    // The sixth in a row reopens; the failing read itself still fails.
    rig.uvc->notConnectedReads = 1;
    // This read makes six in a row: it triggers one reopen but still returns -1.
    EXPECT_EQ(uvcExtGet(*rig.conn, kXuControl, block), -1);
    EXPECT_TRUE(log.contains("Try to reopen device.", 200));
    EXPECT_EQ(rig.platform->opens(), 2);
    // Eleven failed reads were logged: five, five, then one.
    EXPECT_EQ(log.count(std::string(kPath) +
                        " KsProperty failed. Error: " + std::to_string(platform::kErrNotConnected) + " 0"),
              11);
    EXPECT_TRUE(rig.conn->links().usb.isOpen());
    // After the reopen the link is still open and the next read succeeds.
    EXPECT_EQ(uvcExtGet(*rig.conn, kXuControl, block), 0);
}

TEST(UsbEngineTest, InPlaceReopenHoldsTheQueueMutex) {
    Rig rig(LinkKind::kUsbV3);
    ASSERT_EQ(rig.conn->links().usb.open(), 0);
    // Asked from another thread: the reopening thread itself could take the recursive mutex again.
    std::atomic<int> heldDuringOpen{-1};
    rig.platform->onOpen = [&] {
        heldDuringOpen = std::async(std::launch::async, [&] {
                             std::recursive_mutex& m = rig.engine().queue().mutex();
                             // 1 means some other thread held the queue mutex at that moment, so
                             // the reopen ran while the mutex was held.
                             if (!m.try_lock()) return 1;
                             m.unlock();
                             return 0;
                         }).get();
    };
    // The sixth read completes the run, so exactly one reopen happens and opens goes from 1 to 2.
    rig.uvc->notConnectedReads = 6;
    uint8_t block[kUsbMaxFrame];
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(uvcExtGet(*rig.conn, kXuControl, block), -1);
    EXPECT_EQ(rig.platform->opens(), 2);
    EXPECT_EQ(heldDuringOpen.load(), 1);
}

TEST(UsbEngineTest, ReceiveStepLogsAFailedRead) {
    Rig rig(LinkKind::kUsbV3);
    ASSERT_EQ(rig.conn->links().usb.open(), 0);
    LogCapture log;
    DevMsg request = serialNumberRequest(rig.engine());
    ASSERT_EQ(rig.engine().sendMsgAsyncCallback(
                  &request, [](void*, const void*) {}, nullptr, nullptr),
              0);
    // The request has to be written first, because reads happen only while an answer is awaited.
    const Clock::time_point written = Clock::now() + 1h; // ahead of the clock: the test sets the times
    rig.engine().txMsg(written);
    rig.uvc->notConnectedReads = 1;
    // Reading one read interval after the write makes this step read, and the single not-connected
    // read reaches the rxMsg failure log.
    rig.engine().rxMsg(written + kUsbReadInterval);
    EXPECT_TRUE(log.contains("uvcExtGet failed in rxMsg", 200));
}

} // namespace
} // namespace korvel::test
