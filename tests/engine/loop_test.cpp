// The loop thread: what each round does on each link, its counters, pausing, and closing.
#include <gtest/gtest.h>

#include <future>
#include <system_error>
#include <thread>

#include "rig.h"
#include "support/log_capture.h"

namespace korvel::test {
namespace {

using namespace std::chrono_literals;

void rounds(LoopThread& loop, int n) {
    for (int i = 0; i < n; ++i)
        loop.runRound();
}

TEST(LoopTest, StatusIsPolledEveryHundredRoundsOnlyInTheMainSystem) {
    Rig rig(LinkKind::kUsbV3);
    ASSERT_EQ(rig.conn->links().usb.open(), 0);
    LoopThread& loop = rig.conn->loop();
    rounds(loop, 250);
    EXPECT_EQ(rig.host.statusPolls.load(), 0);
    EXPECT_EQ(loop.stateCnt(), 0);

    rig.host.sysType = kSysTypeMain;
    rounds(loop, 99);
    EXPECT_EQ(rig.host.statusPolls.load(), 0);
    EXPECT_EQ(loop.stateCnt(), 99);
    rounds(loop, 1);
    EXPECT_EQ(rig.host.statusPolls.load(), 1);
    EXPECT_EQ(loop.stateCnt(), 0);
    // A caller can bring the next poll forward.
    loop.nextRefreshDevStatus(98);
    rounds(loop, 2);
    EXPECT_EQ(rig.host.statusPolls.load(), 2);
    EXPECT_EQ(rig.host.fileSteps.load(), 352);
}

TEST(LoopTest, PairedMicrophoneIsLookedForEveryFifthStatusRoundAtMostAHundredTimes) {
    Rig rig(LinkKind::kUsbV3);
    ASSERT_EQ(rig.conn->links().usb.open(), 0);
    const int atOpen = rig.uvc->audioLookups.load();
    rig.host.sysType = kSysTypeMain;
    LoopThread& loop = rig.conn->loop();
    rounds(loop, 50);
    EXPECT_EQ(rig.uvc->audioLookups.load() - atOpen, 10);
    rounds(loop, 1000);
    EXPECT_EQ(rig.uvc->audioLookups.load() - atOpen, kAudioPairingAttempts);
}

TEST(LoopTest, PairingStopsOnceTheMicrophoneIsFound) {
    Rig rig(LinkKind::kUsbV3);
    ASSERT_EQ(rig.conn->links().usb.open(), 0);
    rig.host.sysType = kSysTypeMain;
    LoopThread& loop = rig.conn->loop();
    rounds(loop, 5);
    rig.uvc->audio = platform::AudioDeviceInfo{L"Microphone (ZELVIX Cam)", L"audio#cam0"};
    LogCapture log;
    rounds(loop, 5);
    const int found = rig.uvc->audioLookups.load();
    rounds(loop, 50);
    EXPECT_EQ(rig.uvc->audioLookups.load(), found);
    EXPECT_TRUE(log.contains("audio attached: Microphone (ZELVIX Cam)", 300));
    EXPECT_EQ(rig.conn->links().usb.pairedAudio()->devicePath, L"audio#cam0");
}

TEST(LoopTest, NetworkRoundsQueueAKeepAliveEveryHundredAndCountHeartbeatTicks) {
    Rig rig(LinkKind::kNetV3);
    ASSERT_EQ(rig.conn->links().net.open(rig.udp->ip(), "", ""), 0);
    LoopThread& loop = rig.conn->loop();
    rounds(loop, 99);
    EXPECT_EQ(rig.camera().receivedCount(), 0u);
    rounds(loop, 2); // the keep-alive is queued in round 100 and written in round 101
    ASSERT_TRUE(rig.camera().waitForFrames(1, 2s));
    const HostFrame f = rig.camera().received()[0];
    // Logical set 6 id 2 to node 12: wire set 1, id 34, node 1; payload 1, 0, 127.0.0.1 and the port.
    EXPECT_EQ(f.frameType, kFrameOneWay);
    EXPECT_EQ(f.cmdSetWire, 1);
    EXPECT_EQ(f.cmdIdWire, 34);
    EXPECT_EQ(f.receiverWire, 1);
    const uint16_t port = rig.conn->links().net.localPort();
    EXPECT_EQ(f.payload, (Bytes{1, 0, 0x01, 0x00, 0x00, 0x7F, static_cast<uint8_t>(port),
                                static_cast<uint8_t>(port >> 8)}));
    EXPECT_EQ(loop.heartbeatTicks(), 101);
    loop.setHeartbeatTicks(0);
    rounds(loop, 3);
    EXPECT_EQ(loop.heartbeatTicks(), 3);
}

TEST(LoopTest, UsbRoundsSendNoKeepAlive) {
    Rig rig(LinkKind::kUsbV3);
    ASSERT_EQ(rig.conn->links().usb.open(), 0);
    rounds(rig.conn->loop(), 250);
    EXPECT_EQ(rig.camera().receivedCount(), 0u);
    EXPECT_EQ(rig.conn->loop().heartbeatTicks(), 0);
}

TEST(LoopTest, PausedLoopRunsNoSteps) {
    Rig rig(LinkKind::kNetV3);
    rig.conn->loop().setUpgradePause(true);
    ASSERT_EQ(rig.open(), 0);
    Clock::sleepMs(3000);
    EXPECT_EQ(rig.host.fileSteps.load(), 0);
    rig.conn->loop().setUpgradePause(false);
    const auto end = std::chrono::steady_clock::now() + 2s;
    while (rig.host.fileSteps.load() == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(1ms);
    EXPECT_GT(rig.host.fileSteps.load(), 0);
}

TEST(LoopTest, CloseFromTheLoopThreadIsRefusedWithResourceDeadlock) {
    Rig rig(LinkKind::kNetV3);
    std::promise<std::error_code> refused;
    rig.host.unsolicited = [&](const DevMsg&) {
        try {
            rig.conn->close();
            refused.set_value({});
        } catch (const std::system_error& e) {
            refused.set_value(e.code());
        }
    };
    ASSERT_EQ(rig.open(), 0);
    Reply notice;
    notice.frameType = kFrameOneWay;
    notice.payload = {1};
    rig.toHost(buildV3(notice));
    auto code = refused.get_future();
    ASSERT_EQ(code.wait_for(3s), std::future_status::ready);
    EXPECT_EQ(code.get(), std::make_error_code(std::errc::resource_deadlock_would_occur));
    EXPECT_TRUE(rig.conn->loop().isRunning());
}

TEST(LoopTest, CloseJoinsTheThreadEmptiesTheQueueAndReleasesWaiters) {
    Rig rig(LinkKind::kNetV3);
    ASSERT_EQ(rig.open(), 0);
    LogCapture log;
    auto waiting = std::async(std::launch::async, [&] {
        DevMsg msg = serialNumberRequest(rig.engine());
        uint8_t buf[kMaxPayload];
        return rig.engine().sendMsgSync(&msg, buf, sizeof(buf), 600);
    });
    ASSERT_TRUE(rig.camera().waitForFrames(1, 2s));
    DevMsg pending = rig.engine().message(1, 79, 1);
    rig.conn->loop().setUpgradePause(true);
    ASSERT_EQ(rig.engine().sendMsgAsync(&pending, false), 0);

    rig.conn->close();
    EXPECT_FALSE(rig.conn->loop().isRunning());
    EXPECT_EQ(rig.engine().queue().size(), 0u);
    ASSERT_EQ(waiting.wait_for(2s), std::future_status::ready);
    EXPECT_EQ(waiting.get(), kSyncTimeout);
    EXPECT_TRUE(log.contains("exit thread for device: SN0123456789AB 1", 300));

    // Opening again starts a new loop thread.
    rig.conn->loop().setUpgradePause(false);
    rig.answerAll([](const HostFrame&) { return Bytes{7}; });
    ASSERT_EQ(rig.open(), 0);
    DevMsg msg = serialNumberRequest(rig.engine());
    uint8_t buf[kMaxPayload];
    EXPECT_EQ(rig.engine().sendMsgSync(&msg, buf, sizeof(buf), 1), 1);
}

} // namespace
} // namespace korvel::test
