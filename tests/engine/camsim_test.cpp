// The engine against the simulated camera over real UDP on loopback and over the simulated USB backend: the
// camera checks every frame as a camera does and answers from its own tables.
#include <gtest/gtest.h>

#include <future>

#include "camsim_fixture.h"
#include "korvel/link/xu_operations.h"
#include "support/log_capture.h"

namespace korvel::test {
namespace {

using namespace std::chrono_literals;

// Logical set 5 id 6 (serial number) is wire (8, 99) in both versions.
const std::pair<int, int> kSerialWire{8, 99};

// productType is passed to the camera's config and also chooses the host's protocol version in
// SetUp.
struct SimCase {
    const char* name;
    bool usb;
    int productType; // 3: V3 frames, 0: V2 frames
};
// Lets gtest print a case by its name in failure messages instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const SimCase& c) {
    return out << c.name;
}

class CamsimTest : public CamsimFixture<SimCase> {
protected:
    void SetUp() override {
        const SimCase& c = GetParam();
        // Only product type 3 runs the host on kProtoV3; every other type leaves the version at 0.
        host.version = c.productType == 3 ? kProtoV3 : 0;
        startCamsim(c.usb, c.productType, kTestTimeScale);
    }

    // A result below 0x80 is the payload length; anything above it is a status code, and the
    // string is then left empty. For example, 14 gives a 14-character serial, while kSyncTimeout
    // gives "".
    uint8_t serialNumber(std::string& out, int timeoutSec = 1) {
        DevMsg msg = serialNumberRequest(conn->engine());
        uint8_t buf[kMaxPayload] = {};
        const uint8_t result = conn->engine().sendMsgSync(&msg, buf, sizeof(buf), timeoutSec);
        out.assign(reinterpret_cast<const char*>(buf), result < 0x80 ? result : 0);
        return result;
    }
    // Counts only frames the camera accepted on wire (8, 99), so frames it rejected do not inflate
    // the totals.
    std::vector<camsim::ReceivedFrame> serialRequests() const {
        std::vector<camsim::ReceivedFrame> found;
        for (const camsim::ReceivedFrame& f : camera->received())
            if (f.accepted && f.wireSet == kSerialWire.first && f.wireId == kSerialWire.second)
                found.push_back(f);
        return found;
    }
};

TEST_P(CamsimTest, SynchronousGetterGetsItsPayload) {
    ASSERT_EQ(conn->open(), 0);
    std::string serial;
    // 14 is the length of the camera's configured serial.
    EXPECT_EQ(serialNumber(serial), 14);
    EXPECT_EQ(serial, camera->config().serial);
    EXPECT_EQ(serialRequests().size(), 1u);
}

TEST_P(CamsimTest, SilentCameraGives253AfterTwoWritesAndTheResendLine) {
    ASSERT_EQ(conn->open(), 0);
    camera->editFaults([](camsim::Faults& f) { f.ignore.insert(kSerialWire); });
    LogCapture log;
    std::string serial;
    EXPECT_EQ(serialNumber(serial), kSyncTimeout);
    const auto requests = serialRequests();
    ASSERT_EQ(requests.size(), 2u);
    // The resend reuses the first write's sequence number, and the log line names that number.
    EXPECT_EQ(requests[0].seq, requests[1].seq);
    EXPECT_TRUE(
        log.contains("try to resend packet: seq = " + std::to_string(requests[0].seq) + ", flag = 1"));
}

TEST_P(CamsimTest, ErrorBitGives254AndReachesACallbackAs254) {
    ASSERT_EQ(conn->open(), 0);
    camera->editFaults([](camsim::Faults& f) { f.errorBit.insert(kSerialWire); });
    // A V2 frame has no error bit, so a V2 camera stays silent and the result is a time-out.
    if (GetParam().productType != 3) {
        // A V2 frame has no error bit: the camera stays silent instead.
        std::string serial;
        EXPECT_EQ(serialNumber(serial), kSyncTimeout);
        return;
    }
    std::string serial;
    EXPECT_EQ(serialNumber(serial), kSyncDeviceError);

    std::promise<uint8_t> result;
    DevMsg msg = serialNumberRequest(conn->engine());
    ASSERT_EQ(conn->engine().sendMsgAsyncCallback(
                  &msg,
                  [&](void*, const void* block) { result.set_value(*static_cast<const uint8_t*>(block)); },
                  nullptr, [](const uint8_t*, void*, uint8_t) { ADD_FAILURE() << "parsed an error answer"; }),
              0);
    auto future = result.get_future();
    ASSERT_EQ(future.wait_for(3s), std::future_status::ready);
    EXPECT_EQ(future.get(), kSyncDeviceError);
}

TEST_P(CamsimTest, LateAnswersAreDroppedAndTheNextGetterGetsItsOwn) {
    ASSERT_EQ(conn->open(), 0);
    // Both answers arrive long after the second time-out, so a loaded machine's late wake-ups cannot let
    // them count.
    camera->editFaults([](camsim::Faults& f) { f.answerDelay = 12000ms; });
    std::string serial;
    EXPECT_EQ(serialNumber(serial), kSyncTimeout);
    camera->editFaults([](camsim::Faults& f) { f.answerDelay = 0ms; });
    Clock::sleepMs(12000); // the late answers reach the host and find no entry
    // With the delay removed, the new getter gets its own answer and is not handed one of the
    // stale ones.
    EXPECT_EQ(serialNumber(serial), 14);
    EXPECT_EQ(serial, camera->config().serial);
}

TEST_P(CamsimTest, CallbackRequestTimesOutWith253) {
    ASSERT_EQ(conn->open(), 0);
    camera->editFaults([](camsim::Faults& f) { f.ignore.insert(kSerialWire); });
    std::promise<uint8_t> result;
    DevMsg msg = serialNumberRequest(conn->engine());
    ASSERT_EQ(conn->engine().sendMsgAsyncCallback(
                  &msg,
                  [&](void*, const void* block) { result.set_value(*static_cast<const uint8_t*>(block)); },
                  nullptr, nullptr),
              0);
    auto future = result.get_future();
    ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(future.get(), kSyncTimeout);
    // A timed-out callback request leaves nothing behind in the queue.
    EXPECT_EQ(conn->engine().queue().size(), 0u);
}

TEST_P(CamsimTest, OneWayEntriesAreRemovedWhenWritten) {
    ASSERT_EQ(conn->open(), 0);
    DevMsg msg = conn->engine().message(5, 10, 7); // the prepare-log notice, one-way
    ASSERT_EQ(conn->engine().sendMsgAsync(&msg, false), 0);
    // Wire id 106 is the notice's wire id; the queue is then polled for up to two seconds until
    // the written entry is gone.
    EXPECT_TRUE(camera->waitForFrame([](const camsim::ReceivedFrame& f) { return f.wireId == 106; }, 3000ms));
    const auto end = std::chrono::steady_clock::now() + 2s;
    while (conn->engine().queue().size() != 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(conn->engine().queue().size(), 0u);
}

TEST_P(CamsimTest, UpgradePauseKeepsQueuedFramesQueued) {
    // The pause is set before open, so the queued frame is held from the start.
    conn->loop().setUpgradePause(true);
    ASSERT_EQ(conn->open(), 0);
    DevMsg msg = conn->engine().message(5, 10, 7);
    ASSERT_EQ(conn->engine().sendMsgAsync(&msg, false), 0);
    Clock::sleepMs(3000);
    EXPECT_TRUE(camera->received().empty());
    EXPECT_EQ(conn->engine().queue().size(), 1u);
    conn->loop().setUpgradePause(false);
    EXPECT_TRUE(camera->waitForFrame([](const camsim::ReceivedFrame& f) { return f.wireId == 106; }, 3000ms));
}

INSTANTIATE_TEST_SUITE_P(Camsim, CamsimTest,
                         ::testing::Values(SimCase{"NetV3", false, 3}, SimCase{"NetV2", false, 0},
                                           SimCase{"UsbV3", true, 3}, SimCase{"UsbV2", true, 0}),
                         [](const ::testing::TestParamInfo<SimCase>& info) { return info.param.name; });

// Runs only the USB cases.
class CamsimUsbTest : public CamsimTest {};

// Without open, both the synchronous and the queued send fail at once; nothing is queued and
// nothing reaches the camera.
TEST_P(CamsimUsbTest, ClosedLinkGives250AndQueuesNothing) {
    std::string serial;
    EXPECT_EQ(serialNumber(serial), kSyncNotOpen);
    DevMsg msg = conn->engine().message(5, 10, 7);
    EXPECT_EQ(conn->engine().sendMsgAsync(&msg, false), kSendNotOpen);
    EXPECT_EQ(conn->engine().queue().size(), 0u);
    EXPECT_TRUE(camera->received().empty());
}

TEST_P(CamsimUsbTest, OverLongMessageGives251) {
    ASSERT_EQ(conn->open(), 0);
    // A 49-byte payload is refused before it is written, on both the synchronous and the queued
    // path; each path gets a freshly built message.
    DevMsg msg = serialNumberRequest(conn->engine(), Bytes(49, 1));
    uint8_t buf[kMaxPayload];
    EXPECT_EQ(conn->engine().sendMsgSync(&msg, buf, sizeof(buf), 1), kSyncTooLong);
    msg = serialNumberRequest(conn->engine(), Bytes(49, 1));
    EXPECT_EQ(conn->engine().sendMsgAsync(&msg, false), kSendTooLong);
    EXPECT_TRUE(camera->received().empty());
}

TEST_P(CamsimUsbTest, NothingIsReadWhileNoAnswerIsDue) {
    ASSERT_EQ(conn->open(), 0);
    for (int i = 0; i < 3; ++i) {
        DevMsg msg = conn->engine().message(5, 10, 7);
        ASSERT_EQ(conn->engine().sendMsgAsync(&msg, false), 0);
    }
    // Wait for the three (however busy the machine), then let 25 more rounds pass.
    for (int i = 0; i < 2000 && camera->received().size() < 3u; ++i)
        Clock::sleepMs(20);
    Clock::sleepMs(500);
    EXPECT_EQ(camera->received().size(), 3u);
    // Every transfer must be a set or on another selector: with no answer due, the message
    // selector is never read.
    for (const camsim::XuTransfer& t : camera->xuTransfers())
        EXPECT_TRUE(t.set || t.selector != kXuMessage) << "read on the message selector";
}

TEST_P(CamsimUsbTest, SixNotConnectedReadsReopenTheDevice) {
    ASSERT_EQ(conn->open(), 0);
    camera->editFaults([](camsim::Faults& f) {
        f.xuFailures = 6;
        f.xuFailureCode = platform::kErrNotConnected;
    });
    LogCapture log;
    uint8_t block[kUsbMaxFrame];
    // Five not-connected failures only return −1. The sixth makes the host log a reopen, and the
    // seventh succeeds on the reopened device, after which a getter works again.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(uvcExtGet(*conn, kXuControl, block), -1);
    EXPECT_FALSE(log.contains("Try to reopen device."));
    EXPECT_EQ(uvcExtGet(*conn, kXuControl, block), -1);
    EXPECT_TRUE(log.contains("Try to reopen device.", 200));
    EXPECT_EQ(uvcExtGet(*conn, kXuControl, block), 0);
    std::string serial;
    EXPECT_EQ(serialNumber(serial), 14);
}

INSTANTIATE_TEST_SUITE_P(Camsim, CamsimUsbTest,
                         ::testing::Values(SimCase{"UsbV3", true, 3}, SimCase{"UsbV2", true, 0}),
                         [](const ::testing::TestParamInfo<SimCase>& info) { return info.param.name; });

} // namespace
} // namespace korvel::test
