// The process-wide registry behind Devices::get(). Only this file touches it: it lives until the process
// ends.
#include <gtest/gtest.h>

#include <thread>

#include "korvel/Devices.h"
#include "korvel/registry/devices_internals.h"
#include "korvel/registry/devices_private.h"
#include "registry_waits.h"
#include "sim/camera.h"
#include "sim/sim_platform.h"
#include "sim_support/device_rig.h"
#include "support/log_capture.h"

using namespace korvel;
using namespace korvel::registry_test;
using korvel::test::eventually;
using korvel::test::LogCapture;

namespace {

// Writes each log line to stderr as the level, a colon and the formatted message, so EXPECT_EXIT
// can match the shutdown lines.
void logToStderr(int level, const char* format, va_list args, void*) {
    std::fprintf(stderr, "%d: ", level);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
}

} // namespace

// Eight threads race on the first Devices::get; all must get the same object, and each of the two
// threads must start only once.
TEST(Devices, ConcurrentFirstCallsGiveOneRegistryWithOnePairOfThreads) {
    ScaledTime time;
    auto sim = std::make_shared<camsim::SimPlatform>();
    // The simulated platform is installed before the first Devices::get so the registry uses it,
    // and it is cleared at the end.
    platform::setPlatform(sim);
    LogCapture log;

    std::vector<Devices*> seen(8, nullptr);
    std::vector<std::thread> callers;
    for (Devices*& slot : seen)
        callers.emplace_back([&slot] { slot = &Devices::get(); });
    for (std::thread& t : callers)
        t.join();
    for (Devices* d : seen)
        EXPECT_EQ(d, seen.front());
    Devices& devices = Devices::get();
    ASSERT_TRUE(eventually(
        [&] {
            return log.contains("start the device detection thread") &&
                   log.contains("start the device bluetooth thread");
        },
        kRegistryWait));
    EXPECT_EQ(log.count("start the device detection thread"), 1);
    EXPECT_EQ(log.count("start the device bluetooth thread"), 1);
    EXPECT_TRUE(log.containsFragment("token = "));

    // The public operations reach the registry.
    EventLog notices;
    devices.setDevChangedCallback(
        [&](std::string sn, bool arrived, void*) { notices.push(sn + (arrived ? "+" : "-")); }, nullptr);
    auto cam = std::make_shared<camsim::Camera>(camsim::makeCameraConfig(0, 9, camsim::Link::Usb));
    sim->plugUsb(cam);
    const std::string sn = cam->config().serial;
    ASSERT_TRUE(eventually([&] { return notices.count(sn + "+") == 1; }, kRegistryWait));
    EXPECT_EQ(devices.getDevNum(), 1u);
    EXPECT_EQ(devices.getDevBySn(sn), devices.getDevList().front());
    const auto uuid = cam->config().uuid;
    EXPECT_TRUE(devices.containDev(uuid));
    EXPECT_EQ(devices.getDevByUuid(uuid)->devSn(), sn);
    // Network scanning is off by default, so the immediate scan request returns -1.
    EXPECT_EQ(devices.startNetworkScanImmediately(), -1);
    // 19 ms is less than one 20 ms tick, so the limit becomes 0.
    devices.setNetDevHeartbeatInterval(19);
    EXPECT_EQ(DevicesInternals::of(devices)->heartbeatLimit.load(), 0);
    // setUgSn reaches the notifier's upgrade serial; it is set back to empty afterwards.
    DevicesInternals::setUgSn(devices, sn);
    EXPECT_EQ(DevicesInternals::of(devices)->notifier.upgradeSn(), sn);
    DevicesInternals::setUgSn(devices, "");

    // After close the registry is empty, and Devices::get still returns the same object without
    // starting new threads.
    devices.close();
    EXPECT_EQ(devices.getDevNum(), 0u);
    EXPECT_FALSE(devices.getDevBySn(sn));
    // Closed for good: the same object, no new threads.
    EXPECT_EQ(&Devices::get(), &devices);
    EXPECT_EQ(log.count("start the device detection thread"), 1);
    EXPECT_EQ(notices.all(), (std::vector<std::string>{sn + "+"}));
    platform::setPlatform(nullptr);
}

TEST(DevicesDeathTest, DestroyedAtProcessExit) {
    // The threadsafe style runs the child in a fresh process, so the child makes its own first
    // Devices::get. std::exit then runs the static destructor, which logs the shutdown lines in
    // order at level 300.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            dev_set_log_handler(&logToStderr, nullptr);
            Devices::get();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "300: start to destroy devices object\n(.*\n)*300: exit the device detection thread\n(.*\n)*"
        "300: exit the device bluetooth thread\n(.*\n)*300: destroy devices object successfully");
}
