// The loop's pacing and cadences measured in library time against the simulated camera, with the loop
// thread running: writes at most one per 20 ms, USB reads only while an answer is awaited and at most every
// 5 ms, and the callback time-out, keep-alive, status refresh and heartbeat ticks at their intervals. Lower
// bounds are exact; upper bounds only catch a cadence that is plainly off, since the machine may be slow.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <mutex>
#include <thread>

#include "camsim_fixture.h"

namespace korvel::test {
namespace {

using namespace std::chrono_literals;

// Slow enough that a UDP datagram's way to the camera stays well inside one 20 ms interval.
constexpr double kCadenceTimeScale = 0.25;

// Logical set 5 id 10 (the prepare-log notice, one-way) is wire id 106; set 5 id 6 (serial) is (8, 99).
constexpr int kNoticeWireId = 106;
const std::pair<int, int> kSerialWire{8, 99};
// Logical set 6 id 2 (keep-alive) is wire (1, 34).
const std::pair<int, int> kKeepAliveWire{1, 34};

std::chrono::duration<double, std::milli> ms(Clock::duration d) {
    return d;
}

class CadenceTest : public CamsimFixture<bool> {
protected:
    void SetUp() override { startCamsim(usb(), 3, kCadenceTimeScale); }
    bool usb() const { return GetParam(); }

    std::vector<Clock::time_point> stampsOf(int wireSet, int wireId) const {
        std::vector<Clock::time_point> stamps;
        for (const camsim::ReceivedFrame& f : camera->received())
            if (f.wireId == wireId && (wireSet < 0 || f.wireSet == wireSet)) stamps.push_back(f.at);
        return stamps;
    }
};

TEST_P(CadenceTest, BurstOfFiftyFramesGoesOutNoFasterThanOnePerTwentyMilliseconds) {
    ASSERT_EQ(conn->open(), 0);
    for (int i = 0; i < 50; ++i) {
        DevMsg msg = conn->engine().message(5, 10, 7);
        ASSERT_EQ(conn->engine().sendMsgAsync(&msg, false), 0);
    }
    std::vector<Clock::time_point> at;
    const auto giveUp = std::chrono::steady_clock::now() + 10s;
    while ((at = stampsOf(-1, kNoticeWireId)).size() < 50 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(at.size(), 50u);
    // The USB camera stamps a block on the writing thread; a datagram may wait up to one interval on its way
    // to the camera's thread, which shortens one gap by at most that much.
    const auto slack = usb() ? 0ms : kWriteInterval;
    for (size_t i = 0; i < at.size(); ++i)
        for (size_t j = i + 1; j < at.size(); ++j)
            ASSERT_GE(at[j] - at[i], kWriteInterval * static_cast<int>(j - i) - slack)
                << "frames " << i << " and " << j << " arrived " << ms(at[j] - at[i]).count() << " ms apart";
}

TEST_P(CadenceTest, CallbackRequestGivesUpASecondAfterItWasWritten) {
    ASSERT_EQ(conn->open(), 0);
    camera->editFaults([](camsim::Faults& f) { f.ignore.insert(kSerialWire); });
    std::promise<std::pair<uint8_t, Clock::time_point>> outcome;
    DevMsg msg = serialNumberRequest(conn->engine());
    ASSERT_EQ(conn->engine().sendMsgAsyncCallback(
                  &msg,
                  [&](void*, const void* block) {
                      outcome.set_value({static_cast<const uint8_t*>(block)[0], Clock::now()});
                  },
                  nullptr, nullptr),
              0);
    auto future = outcome.get_future();
    ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
    const auto [result, when] = future.get();
    EXPECT_EQ(result, kSyncTimeout);
    const std::vector<Clock::time_point> written = stampsOf(kSerialWire.first, kSerialWire.second);
    ASSERT_EQ(written.size(), 1u);
    // Written before the camera stamped it (by at most one datagram's way on the network).
    EXPECT_GE(when - written[0], kCallbackTimeout - (usb() ? 0ms : kWriteInterval));
    EXPECT_LT(when - written[0], 2 * kCallbackTimeout);
}

TEST_P(CadenceTest, StatusIsRefreshedEveryTwoSecondsInTheMainSystem) {
    std::mutex mutex;
    std::vector<Clock::time_point> polls;
    host.onStatusPoll = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        polls.push_back(Clock::now());
    };
    host.sysType = kSysTypeMain;
    const Clock::time_point opened = Clock::now();
    ASSERT_EQ(conn->open(), 0);
    Clock::sleepMs(7000);
    conn->close();
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_GE(polls.size(), 2u);
    EXPECT_LE(polls.size(), 3u);
    EXPECT_GE(polls[0] - opened, kStatusRefreshInterval);
    // The loop schedules each refresh from the start of the previous one; the stamps here are taken inside
    // the poll, so a slow step (a loaded machine, ThreadSanitizer) may shorten one gap by part of a round.
    for (size_t i = 1; i < polls.size(); ++i) {
        EXPECT_GE(polls[i] - polls[i - 1], kStatusRefreshInterval - kWriteInterval);
        EXPECT_LT(polls[i] - polls[i - 1], kStatusRefreshInterval + 1000ms);
    }
}

TEST_P(CadenceTest, UsbMessagesAreReadOnlyWhileAnAnswerIsAwaitedAtMostEveryFiveMilliseconds) {
    if (!usb()) GTEST_SKIP() << "the network link reads what arrives";
    ASSERT_EQ(conn->open(), 0);
    camera->editFaults([](camsim::Faults& f) { f.ignore.insert(kSerialWire); });
    DevMsg msg = serialNumberRequest(conn->engine());
    uint8_t buf[kMaxPayload];
    EXPECT_EQ(conn->engine().sendMsgSync(&msg, buf, sizeof(buf), 1), kSyncTimeout);
    const Clock::time_point returned = Clock::now();
    Clock::sleepMs(500);

    std::vector<Clock::time_point> reads;
    for (const camsim::XuTransfer& t : camera->xuTransfers())
        if (!t.set && t.selector == kXuMessage) reads.push_back(t.at);
    const std::vector<Clock::time_point> written = stampsOf(kSerialWire.first, kSerialWire.second);
    ASSERT_EQ(written.size(), 2u); // and the resend
    ASSERT_FALSE(reads.empty());
    EXPECT_GE(reads.front() - written[0], kUsbReadInterval);
    for (size_t i = 1; i < reads.size(); ++i)
        ASSERT_GE(reads[i] - reads[i - 1], kUsbReadInterval) << "reads " << i - 1 << " and " << i;
    // Two waits of a second each with a read every 5 ms at most.
    EXPECT_LE(reads.size(), 2u * 1000 / 5 + 2);
    EXPECT_LE(reads.back(), returned);
}

INSTANTIATE_TEST_SUITE_P(Links, CadenceTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Usb" : "Net";
                         });

class NetCadenceTest : public CadenceTest {};

TEST_P(NetCadenceTest, KeepAliveGoesOutEveryTwoSeconds) {
    const Clock::time_point opened = Clock::now();
    ASSERT_EQ(conn->open(), 0);
    Clock::sleepMs(7500);
    conn->close();
    const std::vector<Clock::time_point> at = stampsOf(kKeepAliveWire.first, kKeepAliveWire.second);
    ASSERT_GE(at.size(), 3u);
    EXPECT_LE(at.size(), 4u);
    EXPECT_GE(at[0] - opened, kKeepAliveInterval);
    for (size_t i = 1; i < at.size(); ++i) {
        // A datagram's way to the camera shortens one gap; on a busy machine that way can take several
        // intervals of scaled time, so the bound only rules out a cadence that is plainly too fast.
        EXPECT_GE(at[i] - at[i - 1], kKeepAliveInterval - 250ms);
        EXPECT_LT(at[i] - at[i - 1], kKeepAliveInterval + 1000ms);
    }
}

TEST_P(NetCadenceTest, HeartbeatTicksCountTwentyMillisecondRoundsOfTime) {
    ASSERT_EQ(conn->open(), 0);
    Clock::sleepMs(100); // the loop is running
    const Clock::time_point beforeSet = Clock::now();
    conn->loop().setHeartbeatTicks(0);
    const Clock::time_point afterSet = Clock::now();
    Clock::sleepMs(1000);
    const Clock::time_point beforeRead = Clock::now();
    const int ticks = conn->loop().heartbeatTicks();
    const Clock::time_point afterRead = Clock::now();
    EXPECT_GE(ticks, (beforeRead - afterSet) / kLoopRound);
    EXPECT_LE(ticks, (afterRead - beforeSet) / kLoopRound);
    conn->loop().setHeartbeatTicks(10000);
    EXPECT_GE(conn->loop().heartbeatTicks(), 10000);
}

TEST_P(NetCadenceTest, AnsweredRequestsStandInForKeepAlivesAndHeartbeats) {
    ASSERT_EQ(conn->open(), 0);
    // The camera sends no heartbeat replies (and the test host counts none): only answers restart the count.
    camera->editFaults([](camsim::Faults& f) { f.stopHeartbeat = true; });
    int ticks = 0;
    Clock::time_point lastSend, afterRead;
    for (int i = 0; i < 25; ++i) {
        lastSend = Clock::now();
        DevMsg msg = serialNumberRequest(conn->engine());
        uint8_t buf[kMaxPayload];
        ASSERT_LT(conn->engine().sendMsgSync(&msg, buf, sizeof(buf), 1), 128);
        Clock::sleepMs(200);
        ticks = conn->loop().heartbeatTicks();
        afterRead = Clock::now();
    }
    // Five seconds of traffic, yet counted only from the last answer.
    EXPECT_LE(ticks, (afterRead - lastSend) / kLoopRound);

    // A camera that said it disconnected stays lost until its heartbeat comes back.
    conn->loop().setHeartbeatTicks(kHeartbeatTicksLost);
    DevMsg msg = serialNumberRequest(conn->engine());
    uint8_t buf[kMaxPayload];
    ASSERT_LT(conn->engine().sendMsgSync(&msg, buf, sizeof(buf), 1), 128);
    Clock::sleepMs(100);
    EXPECT_GE(conn->loop().heartbeatTicks(), kHeartbeatTicksLost);

    // Quiet: the keep-alive comes two seconds after the last answer.
    Clock::sleepMs(3000);
    conn->close();
    const std::vector<Clock::time_point> getters = stampsOf(kSerialWire.first, kSerialWire.second);
    const std::vector<Clock::time_point> keepAlives = stampsOf(kKeepAliveWire.first, kKeepAliveWire.second);
    ASSERT_GE(getters.size(), 26u);
    ASSERT_GE(keepAlives.size(), 1u);
    for (const Clock::time_point k : keepAlives) {
        // The camera stamped each request before it answered; a datagram may spend up to one interval on its
        // way, shortening a gap by that much.
        for (const Clock::time_point g : getters) {
            if (g >= k) continue;
            ASSERT_GE(k - g, kKeepAliveInterval - kWriteInterval) << ms(k - g).count() << " ms";
        }
    }
}

TEST_P(NetCadenceTest, OneWayTrafficStillGetsItsKeepAlives) {
    ASSERT_EQ(conn->open(), 0);
    // Frames nothing answers prove nothing about the camera.
    for (int i = 0; i < 30; ++i) {
        DevMsg msg = conn->engine().message(5, 10, 7);
        ASSERT_EQ(conn->engine().sendMsgAsync(&msg, false), 0);
        Clock::sleepMs(200);
    }
    conn->close();
    const std::vector<Clock::time_point> at = stampsOf(kKeepAliveWire.first, kKeepAliveWire.second);
    ASSERT_GE(at.size(), 2u);
    for (size_t i = 1; i < at.size(); ++i) {
        EXPECT_GE(at[i] - at[i - 1], kKeepAliveInterval - kWriteInterval);
        EXPECT_LT(at[i] - at[i - 1], kKeepAliveInterval + 1000ms);
    }
}

INSTANTIATE_TEST_SUITE_P(Links, NetCadenceTest, ::testing::Values(false),
                         [](const ::testing::TestParamInfo<bool>&) { return "Net"; });

} // namespace
} // namespace korvel::test
