// The shared context of an upgrade task: the progress notation, the relay for copies, the directory rule and
// the waits through a camera reboot.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "korvel/base/clock.h"
#include "korvel/device/device_private.h"
#include "korvel/log/log.h"
#include "korvel/upgrade/dev_upgrade_private.h"
#include "support/log_capture.h"

using namespace korvel;
using korvel::test::LogCapture;

namespace {

// One progress report as the fixture's callback received it. Defaulted equality lets whole report
// lists be compared in one expectation.
struct Report {
    void* user;
    int progress;
    DevUgErrType err;
    bool operator==(const Report&) const = default;
};

// A context whose registry look-ups answer from a script; reports go to `reports`.
class ContextFixture : public ::testing::Test {
protected:
    // The look-up counts its calls and records the serial it was asked for. It also records
    // whether the context still held a camera at that moment, and it returns the camera from call
    // answerFrom onward.
    ContextFixture()
        : d(nullptr, [this](const std::string& serial) {
              ++lookups;
              lookupSerials.push_back(serial);
              // d is read only when a look-up runs, which is after its construction has finished.
              heldDuringLookup.push_back(d.device != nullptr);
              return lookups >= answerFrom ? camera : nullptr;
          }) {
        // Reboot waits last many library seconds; a thousandth of real time keeps them short.
        Clock::setTimeScaleForTesting(0.001);
        d.sn = "SN-1";
        // &tag is the user pointer, so tests can check that each report carries it back.
        d.setProgressCallback([this](void* u, int p, DevUgErrType e) { reports.push_back({u, p, e}); }, &tag);
    }
    ~ContextFixture() override { Clock::setTimeScaleForTesting(1.0); }

    static std::shared_ptr<Device> makeCamera() {
        DeviceId id;
        id.videoDevPath = L"\\\\?\\usb#vid_2e1a&pid_4c01#1";
        id.mode = Device::DevModeUvc;
        return std::make_shared<Device>(&id);
    }

    std::vector<int> progressValues() const {
        std::vector<int> out;
        for (const Report& r : reports)
            out.push_back(r.progress);
        return out;
    }

    int tag = 0;
    std::shared_ptr<Device> camera = makeCamera();
    int answerFrom = 1; // the look-up that first finds the camera
    int lookups = 0;
    std::vector<std::string> lookupSerials;
    std::vector<bool> heldDuringLookup;
    std::vector<Report> reports;
    // d is declared last, so every member its callbacks touch is constructed before it and
    // destroyed after it.
    DevUpgradePrivate d;
};

} // namespace

TEST_F(ContextFixture, StartsAsATaskThatHasNotRun) {
    EXPECT_EQ(d.progress, 0);
    EXPECT_EQ(d.upgradeType, DevUgTypeMtp);
    EXPECT_EQ(d.taskType, DevUgTaskUpgrade);
    EXPECT_FALSE(d.worker.joinable());
    EXPECT_EQ(d.device, nullptr);
    EXPECT_EQ(d.devp, nullptr);
}

TEST_F(ContextFixture, CallbackStoresOnlyProgressValuesAndPassesTheUserPointer) {
    d.callback(40, DevUgErrNone);
    d.callback(-2, DevUgErrStream); // a retried attempt keeps the bar where it was
    d.callback(-3, DevUgErrTooOld);
    // The negative values reach the callback but are not stored, so progress stays at 40.
    EXPECT_EQ(d.progress, 40);
    const std::vector<Report> want{
        {&tag, 40, DevUgErrNone}, {&tag, -2, DevUgErrStream}, {&tag, -3, DevUgErrTooOld}};
    EXPECT_EQ(reports, want);
}

TEST_F(ContextFixture, CallbackWithoutAFunctionStillStoresTheProgress) {
    d.setProgressCallback({}, nullptr);
    d.callback(12, DevUgErrNone);
    // Stepping adds one to the stored value even with no function set, so 12 becomes 13.
    d.stepProgress();
    EXPECT_EQ(d.progress, 13);
    EXPECT_TRUE(reports.empty());
}

TEST_F(ContextFixture, SteppingStopsAtOneHundredAndStillReports) {
    d.progress = 98;
    // 98 steps to 99 and then 100. The third step is capped at 100 but still calls the callback,
    // so three reports arrive.
    d.stepProgress();
    d.stepProgress();
    d.stepProgress();
    EXPECT_EQ(d.progress, 100);
    EXPECT_EQ(progressValues(), (std::vector<int>{99, 100, 100}));
    for (const Report& r : reports)
        EXPECT_EQ(r.err, DevUgErrNone);
}

TEST_F(ContextFixture, LogProgressWritesTheInformationLine) {
    LogCapture log;
    d.progress = 27;
    d.logProgress();
    EXPECT_TRUE(log.contains("upgrade progress: 27", kLogInfo));
}

TEST_F(ContextFixture, ProgressRelayCreepsOnePointPerReportTowardsTheCopysShare) {
    // Relay (4, 27): the target is q / 4 + 27.
    d.progress = 27;
    auto relay = d.progressRelay(4, 27);
    struct Step {
        int percent;
        int progressAfter;
    };
    const Step steps[] = {
        {0, 27},   // target 27: not below
        {3, 27},   // 3 / 4 = 0
        {8, 28},   // target 29: one step only
        {8, 29},   // still below: one more
        {8, 29},   // reached
        {100, 30}, // target 52: one step per report, no jump
        {100, 31},
    };
    // For 8 the target is 8 / 4 + 27 = 29, which takes two reports to reach from 27. For 100 the
    // target is 52, yet each report moves progress only one point.
    for (const Step& s : steps) {
        relay(s.percent);
        EXPECT_EQ(d.progress, s.progressAfter) << "after report " << s.percent;
    }
    // Only reports that moved the value reach the callback, so 0, 3 and the third 8 produce none.
    EXPECT_EQ(progressValues(), (std::vector<int>{28, 29, 30, 31}));
}

TEST(UpgradeDirectories, StoredWithExactlyOneAppendedSlash) {
    const std::pair<const char*, const char*> cases[] = {
        {"/tmp/fw", "/tmp/fw/"},
        {"/tmp/fw/", "/tmp/fw/"},
        {"fw", "fw/"},
        {"/", "/"},
        {"", "./"}, // the current directory, not the root
    };
    // The root stays a single slash and the empty input becomes ./, so no result ends in two
    // slashes.
    for (const auto& [in, want] : cases)
        EXPECT_EQ(withTrailingSlash(in), want) << "'" << in << "'";
}

TEST_F(ContextFixture, SleepWithProgressStepsOncePerSlice) {
    struct Case {
        long long ms;
        int n;
        int steps;
    };
    // In these cases the number of steps equals n when both n and ms are positive, and zero
    // otherwise. Progress starts at 0, so after each case it equals the report count.
    const Case cases[] = {
        {7000, 4, 4}, {7000, 3, 3}, {1000, 5, 5}, {2500, 0, 0}, {2500, -2, 0}, {0, 3, 0},
    };
    for (const Case& c : cases) {
        reports.clear();
        d.progress = 0;
        d.sleepWithProgress(c.ms, c.n);
        EXPECT_EQ(static_cast<int>(reports.size()), c.steps) << c.ms << " ms in " << c.n;
        EXPECT_EQ(d.progress, c.steps);
    }
}

TEST_F(ContextFixture, ReopenWithoutACameraFailsAtOnce) {
    LogCapture log;
    // Nothing is held, so the call fails before any look-up or sleep and reports nothing.
    EXPECT_FALSE(d.reopenWithDelay(7, 5));
    EXPECT_TRUE(log.contains("device cannot be null"));
    EXPECT_EQ(lookups, 0);
    EXPECT_TRUE(reports.empty());
}

TEST_F(ContextFixture, ReopenReleasesTheCameraWaitsAndFindsItBySerialNumber) {
    struct Case {
        int steps;
        int foundOn;
        int progressGain;
    };
    // steps -1 and 0 step nothing; steps n steps n - 1 times while sleeping and once when found.
    const Case cases[] = {{-1, 3, 0}, {0, 1, 0}, {1, 1, 1}, {5, 2, 5}, {8, 1, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "steps " << c.steps);
        LogCapture log;
        // Each case holds the camera again, because a successful reopen replaces d.device with the
        // camera the look-up returned.
        d.holdDevice(camera);
        d.progress = 10;
        reports.clear();
        lookups = 0;
        lookupSerials.clear();
        heldDuringLookup.clear();
        answerFrom = c.foundOn;

        ASSERT_TRUE(d.reopenWithDelay(7, c.steps));
        EXPECT_EQ(d.device, camera);
        EXPECT_NE(d.devp, nullptr);
        EXPECT_EQ(d.progress, 10 + c.progressGain);
        EXPECT_EQ(static_cast<int>(reports.size()), c.progressGain);
        EXPECT_EQ(lookups, c.foundOn);
        EXPECT_EQ(lookupSerials, std::vector<std::string>(c.foundOn, "SN-1"));
        // The context drops its camera before the first look-up, and every look-up asks for the
        // stored serial SN-1.
        EXPECT_EQ(heldDuringLookup, std::vector<bool>(c.foundOn, false));
        EXPECT_TRUE(log.contains("close device and sleep 7 seconds", kLogInfo));
        EXPECT_TRUE(log.contains("sleep done and try to reopen device", kLogInfo));
        // One warning per look-up attempt, numbered from 1 up to the look-up that found the
        // camera.
        for (int n = 1; n <= c.foundOn; ++n)
            EXPECT_TRUE(log.contains("try to get device for " + std::to_string(n) + " time", kLogWarning));
        EXPECT_FALSE(log.containsFragment("get device failed"));
    }
}

TEST_F(ContextFixture, ReopenGivesUpAfterTwentyFiveLookupsTwoSecondsApart) {
    LogCapture log;
    d.holdDevice(camera);
    // A value of 1000 is never reached within the 25 attempts, so every look-up fails.
    answerFrom = 1000;
    const auto before = Clock::now();
    EXPECT_FALSE(d.reopenWithDelay(2, -1));
    const auto waited = Clock::now() - before;
    EXPECT_EQ(lookups, 25);
    EXPECT_TRUE(log.contains("try to get device for 25 time", kLogWarning));
    EXPECT_FALSE(log.containsFragment("for 26 time"));
    EXPECT_TRUE(log.contains("get device failed", kLogWarning));
    // After the failure nothing is held, so a further reopen would fail at once, as in the
    // no-camera test.
    EXPECT_EQ(d.device, nullptr);
    EXPECT_EQ(d.devp, nullptr);
    // 2 s asleep plus 24 pauses of 2 s between look-ups, in library time.
    EXPECT_GE(waited, std::chrono::milliseconds(2000 + 24 * 2000));
    EXPECT_TRUE(reports.empty());
}

TEST_F(ContextFixture, UpgradePauseReachesTheHeldCameraLoop) {
    d.setUpgradePause(true); // no camera: nothing to do
    d.holdDevice(camera);
    d.setUpgradePause(true);
    // The flag lands on the held camera's connection loop and is read back through devp.
    EXPECT_TRUE(d.devp->conn->loop().upgradePaused());
    d.setUpgradePause(false);
    EXPECT_FALSE(d.devp->conn->loop().upgradePaused());
}
