// The registry finding, starting and dropping simulated USB cameras plugged into camsim's platform.
#include <gtest/gtest.h>

#include <climits>

#include "korvel/device/device_private.h"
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

// Selector whose failed reads failedStatusReads counts as failed status polls.
constexpr uint8_t kStatusSelector = 6;

// Members are built in declaration order, so the simulator exists before the constructor installs
// it. The destructor closes the registry before unsetting the platform, and ScaledTime, built
// first, is destroyed last.
struct SimRegistry {
    SimRegistry() {
        platform::setPlatform(sim);
        // Each notice is stored as the serial number with '+' for arrival or '-' for departure,
        // the form the tests count.
        d.notifier.setCallback(
            [this](std::string sn, bool arrived, void*) { notices.push(sn + (arrived ? "+" : "-")); },
            nullptr);
    }
    ~SimRegistry() {
        d.close();
        platform::setPlatform(nullptr);
    }

    // A camera of product type 0 (the V2 frame on USB) with its own serial number.
    std::shared_ptr<camsim::Camera> camera(int index) {
        return std::make_shared<camsim::Camera>(camsim::makeCameraConfig(0, index, camsim::Link::Usb));
    }
    static std::string snOf(const camsim::Camera& camera) { return camera.config().serial; }

    ScaledTime time;
    LogCapture log;
    std::shared_ptr<camsim::SimPlatform> sim = std::make_shared<camsim::SimPlatform>();
    EventLog notices;
    DevicesPrivate d;
};

// Counts reads of the status selector that got anything but kOk. A camera set to refuse 4 status
// reads gives 4 here.
int failedStatusReads(const camsim::Camera& camera) {
    int failed = 0;
    for (const auto& t : camera.xuTransfers())
        failed += !t.set && t.selector == kStatusSelector && t.result != platform::kOk;
    return failed;
}

} // namespace

TEST(RegistrySim, PlugAnnouncesTheCameraAndUnplugSaysGoodbyeOnce) {
    SimRegistry r;
    r.d.start();
    auto cam = r.camera(1);
    const std::string sn = SimRegistry::snOf(*cam);
    const std::wstring path = r.sim->plugUsb(cam);
    ASSERT_TRUE(eventually([&] { return r.notices.count(sn + "+") == 1; }, kRegistryWait));
    const auto device = r.d.devices.bySn(sn);
    ASSERT_TRUE(device);
    EXPECT_TRUE(device->isInited());
    EXPECT_EQ(device->videoDevPath(), path);
    EXPECT_EQ(device->devMode(), Device::DevModeUvc);

    r.sim->unplug(path);
    ASSERT_TRUE(eventually([&] { return r.notices.count(sn + "-") == 1; }, kRegistryWait));
    EXPECT_EQ(r.d.devices.size(), 0u);
    EXPECT_TRUE(r.log.contains("remove uvc device: " + sn));
    // A few more passes add nothing.
    Clock::sleepMs(3 * kDetectionPeriodMs);
    EXPECT_EQ(r.notices.all(), (std::vector<std::string>{sn + "+", sn + "-"}));
    // The application's reference outlives the removal; its loop has stopped.
    EXPECT_EQ(device->devSn(), sn);
    EXPECT_FALSE(device->isInited());
}

TEST(RegistrySim, CameraAnsweringTheStatusPollOnItsFifthTryIsRegistered) {
    SimRegistry r;
    auto cam = r.camera(2);
    // Four refused status reads mean the camera answers on the fifth, and registration must
    // succeed without logging the failure.
    cam->editFaults([](camsim::Faults& f) { f.refuseStatusReads = 4; });
    r.sim->plugUsb(cam);
    // The camera is plugged in before start, so the registry's first pass already sees it.
    r.d.start();
    ASSERT_TRUE(
        eventually([&] { return r.notices.count(SimRegistry::snOf(*cam) + "+") == 1; }, kRegistryWait));
    EXPECT_EQ(failedStatusReads(*cam), 4);
    EXPECT_FALSE(r.log.contains("dev connected failed"));
}

TEST(RegistrySim, CameraThatNeverAnswersIsRetriedOnTheNextPass) {
    SimRegistry r;
    auto cam = r.camera(3);
    // So many refusals that no pass in this test gets an answer until the fault is cleared below.
    cam->editFaults([](camsim::Faults& f) { f.refuseStatusReads = INT_MAX; });
    r.sim->plugUsb(cam);
    r.d.start();
    // Two failure lines show the camera was tried on two separate passes and listed on neither.
    ASSERT_TRUE(eventually([&] { return r.log.count("dev connected failed") == 2; }, kRegistryWait));
    EXPECT_EQ(r.d.devices.size(), 0u);
    EXPECT_TRUE(r.notices.all().empty());
    // Once the fault is cleared, a later pass registers the camera and announces it.
    cam->editFaults([](camsim::Faults& f) { f.refuseStatusReads = 0; });
    ASSERT_TRUE(
        eventually([&] { return r.notices.count(SimRegistry::snOf(*cam) + "+") == 1; }, kRegistryWait));
}

TEST(RegistrySim, CameraUnderUpgradeComesAndGoesSilentlyAndStartsPaused) {
    SimRegistry r;
    auto cam = r.camera(4);
    const std::string sn = SimRegistry::snOf(*cam);
    // Marking the serial number as under upgrade before start makes its arrival and departure pass
    // without notices and starts its loop paused.
    r.d.notifier.setUpgradeSn(sn);
    r.d.start();
    std::wstring path = r.sim->plugUsb(cam);
    ASSERT_TRUE(eventually([&] { return r.d.devices.size() == 1; }, kRegistryWait));
    auto device = r.d.devices.bySn(sn);
    ASSERT_TRUE(device);
    EXPECT_TRUE(DeviceInternals::of(*device)->conn->loop().upgradePaused());
    EXPECT_TRUE(r.log.contains("add uvc device during upgrade: " + sn));

    // The camera reboots: gone and back under the same serial number, still without notices.
    r.sim->unplug(path);
    ASSERT_TRUE(eventually([&] { return r.d.devices.size() == 0; }, kRegistryWait));
    EXPECT_TRUE(r.log.contains("remove uvc device during upgrade: " + sn));
    path = r.sim->plugUsb(cam);
    ASSERT_TRUE(eventually([&] { return r.d.devices.size() == 1; }, kRegistryWait));
    device = r.d.devices.bySn(sn);
    ASSERT_TRUE(device);
    EXPECT_TRUE(DeviceInternals::of(*device)->conn->loop().upgradePaused());
    EXPECT_TRUE(r.notices.all().empty());

    // Once the upgrade is over the camera is announced as usual.
    r.d.notifier.setUpgradeSn("");
    r.sim->unplug(path);
    ASSERT_TRUE(eventually([&] { return r.notices.count(sn + "-") == 1; }, kRegistryWait));
}

TEST(RegistrySim, LookupsAreExactAndTheListCopyStaysValid) {
    SimRegistry r;
    auto first = r.camera(5);
    auto second = r.camera(6);
    r.sim->plugUsb(first);
    const std::wstring secondPath = r.sim->plugUsb(second);
    r.d.start();
    ASSERT_TRUE(eventually([&] { return r.d.devices.size() == 2; }, kRegistryWait));
    const std::string sn = SimRegistry::snOf(*second);
    const auto device = r.d.devices.bySn(sn);
    ASSERT_TRUE(device);
    const std::string name = device->devName();
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(r.d.devices.byName(name), device);
    // Flips the case of every letter of the name. byName must not find the result, so the name
    // match is case-sensitive.
    std::string otherCase = name;
    for (char& c : otherCase)
        c = static_cast<char>(std::islower(static_cast<unsigned char>(c)) ? std::toupper(c)
                                                                          : std::tolower(c));
    EXPECT_FALSE(r.d.devices.byName(otherCase));
    // Lower-casing the serial number must likewise miss with bySn.
    std::string lowerSn = sn;
    for (char& c : lowerSn)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_FALSE(r.d.devices.bySn(lowerSn));
    EXPECT_EQ(r.d.devices.byUuid(second->config().uuid), device);
    std::array<unsigned char, 24> otherUuid = second->config().uuid;
    // Changing only the last of the 24 uuid bytes must already miss, so byUuid looks at that byte
    // too.
    otherUuid[23] ^= 0xFF;
    EXPECT_FALSE(r.d.devices.byUuid(otherUuid));

    // snapshot gives a vector of its own. Removing the second camera afterwards leaves both
    // entries in the copy, still readable.
    const auto copy = r.d.devices.snapshot();
    r.sim->unplug(secondPath);
    ASSERT_TRUE(eventually([&] { return r.d.devices.size() == 1; }, kRegistryWait));
    ASSERT_EQ(copy.size(), 2u);
    EXPECT_EQ(copy.back()->devSn(), sn);
    EXPECT_EQ(copy.back()->devName(), name);
}
