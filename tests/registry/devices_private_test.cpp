// The registry's operations over cameras played by a fake starter on a fake host.
#include <gtest/gtest.h>

#include "fake_platform.h"
#include "fake_starter.h"
#include "korvel/registry/devices_private.h"
#include "registry_waits.h"
#include "sim_support/device_rig.h"
#include "support/log_capture.h"

using namespace korvel;
using namespace korvel::registry_test;
using korvel::test::eventually;
using korvel::test::FakePlatform;
using korvel::test::LogCapture;

namespace {

// Two device paths; the fake starter answers for each one with its own serial and name.
const std::wstring kPathA = L"\\\\?\\USB#VID_3564&PID_FEF6&MI_00#A";
const std::wstring kPathB = L"\\\\?\\USB#VID_3564&PID_FEF0&MI_00#B";

// Records each scan call in an EventLog, so tests can count the scans the detection thread
// requests.
class CountingScanner : public NetworkScanner {
public:
    explicit CountingScanner(EventLog& events) : events_(events) {}
    void scan() override { events_.push("scan"); }

private:
    EventLog& events_;
};

// The fake starter answers for both paths, the fake host lists both as video devices, and the
// notifier callback records each serial with + on arrival and - on removal.
struct Registry {
    Registry() {
        starter->play(kPathA, {"SNA", "Cam-A"});
        starter->play(kPathB, {"SNB", "Cam-B"});
        host->setVideo({{L"ZELVIX A", kPathA}, {L"ZELVIX B", kPathB}});
        d.notifier.setCallback(
            [this](std::string sn, bool arrived, void*) { notices.push(sn + (arrived ? "+" : "-")); },
            nullptr);
    }
    // close runs here even when the test has already closed; a second close returns without
    // waiting.
    ~Registry() { d.close(); }

    // Starts the threads and waits until both cameras are listed.
    void startWithBoth() {
        d.start();
        ASSERT_TRUE(eventually([&] { return d.devices.size() == 2; }, kRegistryWait));
    }

    ScaledTime time;
    LogCapture log; // outlives the threads
    std::shared_ptr<FakeStarter> starter = std::make_shared<FakeStarter>();
    std::shared_ptr<FakePlatform> host = std::make_shared<FakePlatform>();
    EventLog scans;
    EventLog notices;
    // d is declared last, so it is built after, and destroyed before, the starter, host, logs and
    // capture its parts refer to.
    DevicesPrivate d{DevicesPrivate::Parts{
        starter, [this](DevicesPrivate&) { return std::make_unique<CountingScanner>(scans); },
        [this] { return std::static_pointer_cast<platform::Platform>(host); }}};
};

} // namespace

TEST(DevicesPrivate, LookupsMatchExactlyAndInArrivalOrder) {
    Registry r;
    r.startWithBoth();
    EXPECT_EQ(r.d.devices.byName("Cam-A")->devSn(), "SNA");
    // Lookups by name and serial are case-sensitive and do not trim spaces.
    EXPECT_FALSE(r.d.devices.byName("cam-a"));
    EXPECT_FALSE(r.d.devices.byName("Cam-A "));
    EXPECT_EQ(r.d.devices.bySn("SNB")->devName(), "Cam-B");
    EXPECT_FALSE(r.d.devices.bySn("snb"));
    const auto list = r.d.devices.snapshot();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.front()->devSn(), "SNA");
    EXPECT_EQ(list.back()->devSn(), "SNB");
}

TEST(DevicesPrivate, ListCopyOutlivesRemovals) {
    Registry r;
    r.startWithBoth();
    const auto copy = r.d.devices.snapshot();
    // Removing camera A from the host's video list makes the detection thread drop it, yet the
    // earlier snapshot still holds A with its path.
    r.host->setVideo({{L"ZELVIX B", kPathB}});
    ASSERT_TRUE(eventually([&] { return r.d.devices.size() == 1; }, kRegistryWait));
    ASSERT_EQ(copy.size(), 2u);
    EXPECT_EQ(copy.front()->devSn(), "SNA");
    EXPECT_EQ(copy.front()->videoDevPath(), kPathA);
}

TEST(DevicesPrivate, CloseEmptiesTheRegistryAndSilencesIt) {
    Registry r;
    r.startWithBoth();
    ASSERT_TRUE(eventually([&] { return r.notices.all().size() == 2; }, kRegistryWait));
    r.d.close();
    EXPECT_EQ(r.d.devices.size(), 0u);
    // close must close each device through the starter exactly once.
    EXPECT_EQ(r.starter->events.count("close \\\\?\\USB#VID_3564&PID_FEF6&MI_00#A"), 1);
    EXPECT_EQ(r.starter->events.count("close \\\\?\\USB#VID_3564&PID_FEF0&MI_00#B"), 1);
    EXPECT_TRUE(r.log.contains("exit the device detection thread"));
    EXPECT_TRUE(r.log.contains("exit the device bluetooth thread"));
    // Cameras that come and go now are neither listed nor announced.
    r.host->setVideo({});
    r.starter->play(L"\\\\?\\USB#VID_3564&PID_FEF1#C", {"SNC", "Cam-C"});
    r.host->setVideo({{L"ZELVIX C", L"\\\\?\\USB#VID_3564&PID_FEF1#C"}});
    // Three detection periods give a running detection thread enough time to list camera C, so an
    // empty list shows the thread has stopped.
    Clock::sleepMs(3 * kDetectionPeriodMs);
    EXPECT_EQ(r.d.devices.size(), 0u);
    EXPECT_EQ(r.notices.all(), (std::vector<std::string>{"SNA+", "SNB+"}));
    r.d.close(); // closing again waits for nothing
}

TEST(DevicesPrivate, CloseReleasesDevicesOutsideTheListLock) {
    Registry r;
    r.startWithBoth();
    ElsewhereProbe probe;
    int lookupsDone = 0;
    // onClose runs for each device during close; lookupsDone reaching 2 means the list lookup
    // handed to probe finished during both device closes.
    r.starter->onClose = [&](Device&) { lookupsDone += probe.finishes([&] { r.d.devices.size(); }); };
    r.d.close();
    EXPECT_EQ(lookupsDone, 2);
}

TEST(DevicesPrivate, DetectionRequestsScansOnlyWhileScanningIsOn) {
    Registry r;
    // With scanning off, a scan period of 2 gives no scans over four periods; turning
    // mdnsScanEnabled on later is picked up without a restart.
    r.d.scanPeriod = 2;
    r.d.start();
    Clock::sleepMs(4 * kDetectionPeriodMs);
    EXPECT_EQ(r.scans.count("scan"), 0);
    r.d.mdnsScanEnabled = true;
    ASSERT_TRUE(eventually([&] { return r.scans.count("scan") >= 2; }, kRegistryWait));
}

TEST(DevicesPrivate, ApplicationScanRequest) {
    Registry r;
    r.d.start();
    // With scanning off, requestNetworkScan returns -1 without a busy log line; with it on, it
    // returns 0, and the task flags are clear once the scan has run.
    EXPECT_EQ(r.d.requestNetworkScan(), -1);
    EXPECT_FALSE(r.log.containsFragment("task is busy"));
    r.d.mdnsScanEnabled = true;
    EXPECT_EQ(r.d.requestNetworkScan(), 0);
    ASSERT_TRUE(
        eventually([&] { return r.scans.count("scan") == 1 && r.d.tasks.flags() == 0; }, kRegistryWait));
}

TEST(DevicesPrivate, HeartbeatIntervalInTwentyMillisecondTicks) {
    struct Case {
        int ms;
        int limit;
    };
    // The limit is ms divided by 20, truncated toward zero: 19 gives 0, 199999 gives 9999 and -39
    // gives -1. The default 300 matches 6000 ms.
    const Case cases[] = {{6000, 300}, {19, 0}, {20, 1}, {10000, 500}, {199999, 9999}, {-39, -1}};
    Registry r;
    EXPECT_EQ(r.d.heartbeatLimit.load(), 300);
    for (const Case& c : cases) {
        r.d.setHeartbeatIntervalMs(c.ms);
        EXPECT_EQ(r.d.heartbeatLimit.load(), c.limit) << c.ms;
    }
}

TEST(DevicesPrivate, WhiteListIsReplacedWhole) {
    Registry r;
    EXPECT_TRUE(r.d.whiteList().empty());
    r.d.setWhiteList({"AA:BB", "CC:DD"});
    // The second call replaces the list rather than adding to it.
    r.d.setWhiteList({"EE:FF"});
    EXPECT_EQ(r.d.whiteList(), (std::list<std::string>{"EE:FF"}));
}
