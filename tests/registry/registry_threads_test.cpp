// The scan request, the network thread's task loop and the detection thread's pacing.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "korvel/base/clock.h"
#include "korvel/log/log.h"
#include "korvel/registry/detection_thread.h"
#include "korvel/registry/network_thread.h"
#include "korvel/registry/registry_tasks.h"
#include "registry_waits.h"
#include "sim_support/device_rig.h"
#include "support/log_capture.h"

using namespace korvel;
using namespace korvel::registry_test;
using korvel::test::eventually;
using korvel::test::LogCapture;

namespace {

// Records each callback in order. scan sleeps for scanMs of library time, so tests can catch a
// scan that is still running.
class CountingScanner : public NetworkScanner {
public:
    void threadStarted() override { events.push("started"); }
    void scan() override {
        events.push("scan");
        // A scan takes a while; requests in the meantime are refused.
        Clock::sleepMs(scanMs);
    }
    void threadEnding() override { events.push("ending"); }

    EventLog events;
    int scanMs = 0;
};

} // namespace

TEST(ScanRequest, RefusedQuietlyWhenScanningIsOff) {
    RegistryTasks tasks;
    LogCapture log;
    EXPECT_EQ(tasks.requestScan(false), -1);
    EXPECT_TRUE(log.lines().empty());
    // flags() shows the pending task bits, and 0 here means the refused request queued nothing.
    EXPECT_EQ(tasks.flags(), 0);
}

TEST(ScanRequest, SecondRequestBeforeThePickUpIsBusy) {
    RegistryTasks tasks;
    LogCapture log;
    EXPECT_EQ(tasks.requestScan(true), 0);
    EXPECT_EQ(tasks.flags(), RegistryTasks::kScanBit);
    EXPECT_TRUE(log.lines().empty());
    // While kScanBit is still set, a new request returns -1 and logs a warning. clearScan makes
    // the next request succeed.
    EXPECT_EQ(tasks.requestScan(true), -1);
    EXPECT_TRUE(log.contains("task is busy 5", kLogWarning));
    tasks.clearScan();
    EXPECT_EQ(tasks.requestScan(true), 0);
}

TEST(NetworkThread, RunsOneScanPerRequestAndClearsTheBit) {
    ScaledTime time;
    RegistryTasks tasks;
    CountingScanner scanner;
    scanner.scanMs = 300;
    LogCapture log;
    NetworkThread thread(tasks, scanner);
    thread.start();
    ASSERT_EQ(tasks.requestScan(true), 0);
    ASSERT_TRUE(eventually([&] { return scanner.events.count("scan") == 1; }, kRegistryWait));
    // While the scan runs the request is still pending.
    EXPECT_EQ(tasks.requestScan(true), -1);
    // The bit drops back to 0 once the scan is over, and only then is a new request accepted.
    ASSERT_TRUE(eventually([&] { return tasks.flags() == 0; }, kRegistryWait));
    EXPECT_EQ(tasks.requestScan(true), 0);
    ASSERT_TRUE(
        eventually([&] { return scanner.events.count("scan") == 2 && tasks.flags() == 0; }, kRegistryWait));
    thread.stop();
    // Two accepted requests give exactly two scans, and the refused request in between adds none.
    EXPECT_EQ(scanner.events.all(), (std::vector<std::string>{"started", "scan", "scan", "ending"}));
    EXPECT_EQ(tasks.flags(), 0);
    // The network thread logs its start and exit with the "bluetooth thread" wording.
    EXPECT_TRUE(log.contains("start the device bluetooth thread", kLogInfo));
    EXPECT_TRUE(log.contains("exit the device bluetooth thread", kLogInfo));
    thread.stop(); // a second stop does not wait again
}

TEST(NetworkThread, StopWaitsForTheScanInProgress) {
    ScaledTime time;
    RegistryTasks tasks;
    CountingScanner scanner;
    // A 2000 ms scan is still running when stop is called. The expected list shows that stop
    // returns only after that scan and threadEnding.
    scanner.scanMs = 2000;
    NetworkThread thread(tasks, scanner);
    thread.start();
    ASSERT_EQ(tasks.requestScan(true), 0);
    ASSERT_TRUE(eventually([&] { return scanner.events.count("scan") == 1; }, kRegistryWait));
    thread.stop();
    EXPECT_EQ(scanner.events.all(), (std::vector<std::string>{"started", "scan", "ending"}));
}

TEST(DetectionThread, FirstScanRequestOnTheSecondPassThenEveryScanPeriod) {
    ScaledTime time;
    EventLog events;
    // The third callback supplies the scan period in passes. It is atomic because the detection
    // thread reads it.
    std::atomic<int> period{5};
    LogCapture log;
    DetectionThread thread([&] { events.push("pass"); }, [&] { events.push("scan"); },
                           [&] { return period.load(); });
    thread.start();
    ASSERT_TRUE(eventually([&] { return events.count("pass") >= 12; }, kRegistryWait));
    thread.stop();
    const std::vector<std::string> all = events.all();
    // Pass numbers after which a request followed: 2, 7, 12, ...
    std::vector<int> requestedAfter;
    int passes = 0;
    // Counts the passes seen so far and records that count at each scan event, turning the
    // interleaved log into request positions.
    for (const std::string& e : all) {
        if (e == "pass")
            ++passes;
        else
            requestedAfter.push_back(passes);
    }
    ASSERT_GE(requestedAfter.size(), 3u);
    EXPECT_EQ(requestedAfter[0], 2);
    EXPECT_EQ(requestedAfter[1], 7);
    EXPECT_EQ(requestedAfter[2], 12);
    EXPECT_TRUE(log.contains("start the device detection thread", kLogInfo));
    EXPECT_TRUE(log.contains("exit the device detection thread", kLogInfo));
}

TEST(DetectionThread, OnePassPerSecondOfLibraryTime) {
    ScaledTime time;
    std::mutex mutex;
    std::vector<Clock::time_point> starts;
    // Each pass stamps Clock::now(), the library clock, under the mutex the test thread also uses
    // to read.
    DetectionThread thread(
        [&] {
            std::lock_guard<std::mutex> lock(mutex);
            starts.push_back(Clock::now());
        },
        [] {}, [] { return 5; });
    thread.start();
    ASSERT_TRUE(eventually(
        [&] {
            std::lock_guard<std::mutex> lock(mutex);
            return starts.size() >= 4;
        },
        kRegistryWait));
    // Stopping first means the vector no longer grows while it is checked.
    thread.stop();
    std::lock_guard<std::mutex> lock(mutex);
    // Consecutive pass starts must be at least one detection period apart, less 10 ms of slack.
    for (size_t i = 1; i < starts.size(); ++i)
        EXPECT_GE(starts[i] - starts[i - 1], std::chrono::milliseconds(kDetectionPeriodMs - 10));
}
