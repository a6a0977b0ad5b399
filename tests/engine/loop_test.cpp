// The loop thread: the duties it runs on each link and when, its counters in time, pausing, and closing.
#include <gtest/gtest.h>

#include <future>
#include <system_error>
#include <thread>

#include "rig.h"
#include "support/log_capture.h"

namespace korvel::test {
namespace {

using namespace std::chrono_literals;

// Steps the loop by hand every 20 ms of made-up library time. The made-up time starts an hour ahead of the
// clock so that the loop's counters, which never go back before its last step, follow it alone.
class Stepper {
public:
    explicit Stepper(LoopThread& loop) : loop_(loop), now_(Clock::now() + 1h) {}
    // Runs n steps 20 ms apart; returns when the last one said its next duty is due.
    Clock::time_point rounds(int n) {
        Clock::time_point due{};
        for (int i = 0; i < n; ++i) {
            now_ += kLoopRound;
            due = loop_.step(now_);
        }
        return due;
    }
    Clock::time_point stepAt(Clock::time_point when) {
        now_ = when;
        return loop_.step(now_);
    }
    Clock::time_point now() const { return now_; }

private:
    LoopThread& loop_;
    Clock::time_point now_;
};

TEST(LoopTest, StatusIsRefreshedEveryTwoSecondsOnlyInTheMainSystem) {
    Rig rig(LinkKind::kUsbV3);
    ASSERT_EQ(rig.conn->links().usb.open(), 0);
    LoopThread& loop = rig.conn->loop();
    Stepper steps(loop);
    steps.rounds(250);
    EXPECT_EQ(rig.host.statusPolls.load(), 0);
    EXPECT_EQ(loop.stateCnt(), 0);

    rig.host.sysType = kSysTypeMain;
    steps.rounds(1); // the refresh time counts from the first step in the main system
    steps.rounds(99);
    EXPECT_EQ(rig.host.statusPolls.load(), 0);
    EXPECT_EQ(loop.stateCnt(), 99);
    steps.rounds(1);
    EXPECT_EQ(rig.host.statusPolls.load(), 1);
    EXPECT_EQ(loop.stateCnt(), 0);
    // A caller can bring the next refresh forward.
    loop.nextRefreshDevStatus(98);
    EXPECT_EQ(loop.stateCnt(), 98);
    steps.rounds(2);
    EXPECT_EQ(rig.host.statusPolls.load(), 2);
    EXPECT_EQ(rig.host.fileSteps.load(), 353);
}

TEST(LoopTest, PairedMicrophoneIsLookedForEveryTenthOfASecondAtMostAHundredTimes) {
    Rig rig(LinkKind::kUsbV3);
    ASSERT_EQ(rig.conn->links().usb.open(), 0);
    const int atOpen = rig.uvc->audioLookups.load();
    rig.host.sysType = kSysTypeMain;
    Stepper steps(rig.conn->loop());
    steps.rounds(50);
    EXPECT_EQ(rig.uvc->audioLookups.load() - atOpen, 10);
    steps.rounds(1000);
    EXPECT_EQ(rig.uvc->audioLookups.load() - atOpen, kAudioPairingAttempts);
}

TEST(LoopTest, PairingStopsOnceTheMicrophoneIsFound) {
    Rig rig(LinkKind::kUsbV3);
    ASSERT_EQ(rig.conn->links().usb.open(), 0);
    rig.host.sysType = kSysTypeMain;
    Stepper steps(rig.conn->loop());
    steps.rounds(5);
    rig.uvc->audio = platform::AudioDeviceInfo{L"Microphone (ZELVIX Cam)", L"audio#cam0"};
    LogCapture log;
    steps.rounds(5);
    const int found = rig.uvc->audioLookups.load();
    steps.rounds(50);
    EXPECT_EQ(rig.uvc->audioLookups.load(), found);
    EXPECT_TRUE(log.contains("audio attached: Microphone (ZELVIX Cam)", 300));
    EXPECT_EQ(rig.conn->links().usb.pairedAudio()->devicePath, L"audio#cam0");
}

TEST(LoopTest, NetworkLoopQueuesAKeepAliveEveryTwoSecondsAndCountsHeartbeatTicks) {
    Rig rig(LinkKind::kNetV3);
    ASSERT_EQ(rig.conn->links().net.open(rig.udp->ip(), "", ""), 0);
    LoopThread& loop = rig.conn->loop();
    Stepper steps(loop);
    steps.rounds(100); // 1.98 s after the first step
    EXPECT_EQ(rig.camera().receivedCount(), 0u);
    steps.rounds(2); // queued at 2 s, written in the step after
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
    steps.rounds(3);
    EXPECT_EQ(loop.heartbeatTicks(), 3);

    // The next keep-alive is due two seconds after the last: that is when an idle loop wakes next.
    const Clock::time_point keptAlive = steps.now() - 3 * kLoopRound - kLoopRound;
    EXPECT_EQ(steps.rounds(1), keptAlive + kKeepAliveInterval);
    steps.stepAt(keptAlive + kKeepAliveInterval); // queued
    steps.rounds(1);                              // written
    EXPECT_TRUE(rig.camera().waitForFrames(2, 2s));
}

TEST(LoopTest, HeartbeatTicksAndRefreshTimeStandStillWhilePaused) {
    Rig rig(LinkKind::kNetV3);
    ASSERT_EQ(rig.conn->links().net.open(rig.udp->ip(), "", ""), 0);
    rig.host.sysType = kSysTypeMain;
    LoopThread& loop = rig.conn->loop();
    Stepper steps(loop);
    steps.rounds(11);
    EXPECT_EQ(loop.heartbeatTicks(), 10);
    EXPECT_EQ(loop.stateCnt(), 10);
    // An upgrading camera sends no heartbeat; a paused hour (in which the loop does not step) must not count
    // as silence.
    loop.setUpgradePause(true);
    EXPECT_EQ(loop.heartbeatTicks(), 10);
    loop.setUpgradePause(false);
    steps.stepAt(steps.now() + 1h);
    EXPECT_EQ(loop.heartbeatTicks(), 10);
    EXPECT_EQ(loop.stateCnt(), 10);
    steps.rounds(5);
    EXPECT_EQ(loop.heartbeatTicks(), 15);
    EXPECT_EQ(loop.stateCnt(), 15);
}

TEST(LoopTest, UsbLoopSendsNoKeepAlive) {
    Rig rig(LinkKind::kUsbV3);
    ASSERT_EQ(rig.conn->links().usb.open(), 0);
    Stepper steps(rig.conn->loop());
    steps.rounds(250);
    EXPECT_EQ(rig.camera().receivedCount(), 0u);
    EXPECT_EQ(rig.conn->loop().heartbeatTicks(), 0);
}

// An idle device's loop sleeps until its next duty, not round after round.
struct IdleCase {
    const char* name;
    LinkKind kind;
    int sysType;
    std::chrono::milliseconds sleepsAtLeast;
};
std::ostream& operator<<(std::ostream& out, const IdleCase& c) {
    return out << c.name;
}

class IdleLoopTest : public ::testing::TestWithParam<IdleCase> {};

TEST_P(IdleLoopTest, SleepsUntilItsNextDuty) {
    const IdleCase& c = GetParam();
    Rig rig(c.kind);
    if (rig.usb())
        ASSERT_EQ(rig.conn->links().usb.open(), 0);
    else
        ASSERT_EQ(rig.conn->links().net.open(rig.udp->ip(), "", ""), 0);
    rig.conn->links().usb.setPairedAudio({L"Microphone", L"audio#cam0"});
    rig.host.sysType = c.sysType;
    Stepper steps(rig.conn->loop());
    steps.rounds(1);
    const Clock::time_point due = steps.rounds(1);
    EXPECT_GE(due - steps.now(), c.sleepsAtLeast);

    // A callback request brings the next duty forward: its write now, then its time-out a second later.
    DevMsg request = serialNumberRequest(rig.engine());
    ASSERT_EQ(rig.engine().sendMsgAsyncCallback(
                  &request, [](void*, const void*) {}, nullptr, nullptr),
              0);
    const Clock::time_point written = steps.now() + 1ms;
    EXPECT_EQ(rig.conn->loop().step(written), written + (rig.usb() ? kUsbReadInterval : kCallbackTimeout));
}

INSTANTIATE_TEST_SUITE_P(
    Links, IdleLoopTest,
    ::testing::Values(IdleCase{"NetworkKeepAlive", LinkKind::kNetV3, 0, 1980ms},
                      IdleCase{"NetworkMainSystem", LinkKind::kNetV3, kSysTypeMain, 1980ms},
                      IdleCase{"UsbMainSystemStatus", LinkKind::kUsbV3, kSysTypeMain, 1980ms},
                      IdleCase{"UsbUpgradeSystemNothing", LinkKind::kUsbV3, 0, 24h}),
    [](const ::testing::TestParamInfo<IdleCase>& info) { return info.param.name; });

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
