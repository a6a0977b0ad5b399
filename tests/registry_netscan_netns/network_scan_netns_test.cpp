// The registry's network scan against a simulated camera and its mDNS responder in a private network
// namespace: found and registered, renamed, dropped by the heartbeat check, filtered by the white list.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "korvel/base/clock.h"
#include "korvel/device/identity.h"
#include "korvel/registry/devices_private.h"
#include "sim/camera.h"
#include "sim/camera_mdns.h"
#include "sim/mdns_responder.h"
#include "sim/status_report.h"
#include "sim_support/device_rig.h"
#include "sim_support/status_reporter.h"
#include "support/log_capture.h"
#include "support/private_network.h"

namespace korvel {
namespace {

using test::LogCapture;

constexpr const char* kCameraAddress = "10.88.0.1";

struct Notices {
    std::mutex mutex;
    std::vector<std::pair<std::string, bool>> changes;
    std::vector<int> events;

    std::vector<std::pair<std::string, bool>> takeChanges() {
        std::lock_guard lock(mutex);
        return std::exchange(changes, {});
    }
    std::vector<int> takeEvents() {
        std::lock_guard lock(mutex);
        return std::exchange(events, {});
    }
};

std::string upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

TEST(NetworkScanNetns, RegistersRenamesAndDropsTheCamera) {
    LogCapture log;
    const std::string skip = test::runInPrivateNetwork(test::vethPairNetwork(), [&] {
        Clock::setTimeScaleForTesting(test::kDeviceTestTimeScale);
        const camsim::CameraConfig config = camsim::makeCameraConfig(3, 1);
        auto camera = std::make_shared<camsim::Camera>(config);
        ASSERT_TRUE(camera->serveUdp(kCameraAddress));
        const camsim::MdnsIdentity identity = camsim::mdnsIdentityFor(config, kCameraAddress);
        camsim::MdnsResponder responder(identity, kCameraAddress);
        ASSERT_TRUE(responder.start());
        test::StatusReporter reporter(camera);

        Notices notices;
        DevicesPrivate registry;
        registry.scanPeriod = 3;
        registry.notifier.setCallback(
            [&](std::string sn, bool arrived, void*) {
                std::lock_guard lock(notices.mutex);
                notices.changes.emplace_back(std::move(sn), arrived);
            },
            nullptr);
        std::unique_ptr<NetworkScanner> scanner = makeNetworkScanner(registry);
        scanner->threadStarted();

        // A white list without the camera keeps it out.
        registry.setWhiteList({"00:00:00:00:00:00"});
        scanner->scan();
        EXPECT_EQ(registry.devices.size(), 0u);
        EXPECT_TRUE(notices.takeChanges().empty());
        EXPECT_FALSE(log.containsFragment("try to add net device"));

        // Its BLE MAC in upper case lets it in: opened, started, listed and announced.
        registry.setWhiteList({upper(identity.bleMac)});
        scanner->scan();
        ASSERT_EQ(registry.devices.size(), 1u);
        const std::shared_ptr<Device> device = registry.devices.snapshot().front();
        EXPECT_EQ(device->devMode(), Device::DevModeNet);
        // The network link reports the serial number with its own first letter.
        const std::string sn = device->devSn();
        EXPECT_EQ(sn.substr(1), config.serial.substr(1));
        EXPECT_EQ(device->devBleMac(), identity.bleMac);
        EXPECT_EQ(device->devIp(), kCameraAddress);
        EXPECT_EQ(notices.takeChanges(), (std::vector<std::pair<std::string, bool>>{{sn, true}}));
        EXPECT_TRUE(log.contains("try to add net device: " + identity.deviceName + " " + identity.ssid, 400));
        EXPECT_TRUE(log.contains("add net device: " + sn, 400));
        EXPECT_TRUE(log.contains("device_name = " + identity.deviceName, 400));

        // A new advertised name: renamed with one event 3003, neither departure nor arrival.
        device->setDevEventNotifyCallbackFunc(
            [&](void*, int code, const void*) {
                std::lock_guard lock(notices.mutex);
                notices.events.push_back(code);
            },
            nullptr);
        ASSERT_TRUE(responder.setDeviceName("Renamed"));
        scanner->scan();
        EXPECT_EQ(device->devName(), "Renamed");
        EXPECT_EQ(registry.devices.size(), 1u);
        EXPECT_TRUE(notices.takeChanges().empty());
        const std::vector<int> events = notices.takeEvents();
        EXPECT_EQ(std::count(events.begin(), events.end(), 3003), 1);

        // The camera says the connection is gone and answers no more: the next scan drops it.
        camera->editFaults([](camsim::Faults& faults) { faults.stopHeartbeat = true; });
        responder.setAnswering(false);
        ASSERT_TRUE(camera->sendNetDisconnect());
        ASSERT_TRUE(test::eventually([&] {
            return DeviceInternals::of(*device)->conn->loop().heartbeatTicks() > registry.heartbeatLimit;
        }));
        scanner->scan();
        EXPECT_EQ(registry.devices.size(), 0u);
        EXPECT_EQ(notices.takeChanges(), (std::vector<std::pair<std::string, bool>>{{sn, false}}));
        EXPECT_TRUE(log.contains("heartbeat check timeout, dev Renamed disconnect", 200));
        EXPECT_TRUE(log.contains("scanDevByMdns end...", 400));

        scanner->threadEnding();
        EXPECT_EQ(log.count("Closed sockets"), 1);
        registry.close();
        camera->stopUdp();
        Clock::setTimeScaleForTesting(1.0);
    });
    if (!skip.empty()) GTEST_SKIP() << skip;
}

// Once its upgrade has begun the camera reboots: its silence on the network is no departure to report.
TEST(NetworkScanNetns, CameraUnderUpgradeDepartsSilently) {
    LogCapture log;
    const std::string skip = test::runInPrivateNetwork(test::vethPairNetwork(), [&] {
        Clock::setTimeScaleForTesting(test::kDeviceTestTimeScale);
        const camsim::CameraConfig config = camsim::makeCameraConfig(3, 1);
        auto camera = std::make_shared<camsim::Camera>(config);
        ASSERT_TRUE(camera->serveUdp(kCameraAddress));
        const camsim::MdnsIdentity identity = camsim::mdnsIdentityFor(config, kCameraAddress);
        camsim::MdnsResponder responder(identity, kCameraAddress);
        ASSERT_TRUE(responder.start());
        test::StatusReporter reporter(camera);

        Notices notices;
        DevicesPrivate registry;
        registry.scanPeriod = 3;
        registry.notifier.setCallback(
            [&](std::string sn, bool arrived, void*) {
                std::lock_guard lock(notices.mutex);
                notices.changes.emplace_back(std::move(sn), arrived);
            },
            nullptr);
        // The serial number as the network link reports it.
        std::string sn = config.serial;
        markSerialWithLink(sn, config.productType, Device::DevModeNet);
        std::unique_ptr<NetworkScanner> scanner = makeNetworkScanner(registry);
        scanner->threadStarted();

        scanner->scan();
        ASSERT_EQ(registry.devices.size(), 1u);
        const std::shared_ptr<Device> device = registry.devices.snapshot().front();
        ASSERT_EQ(device->devSn(), sn);
        EXPECT_EQ(notices.takeChanges(), (std::vector<std::pair<std::string, bool>>{{sn, true}}));

        // The upgrade begins; the camera goes quiet as it reboots.
        registry.notifier.setUpgradeSn(sn);
        camera->editFaults([](camsim::Faults& faults) { faults.stopHeartbeat = true; });
        responder.setAnswering(false);
        ASSERT_TRUE(test::eventually([&] {
            return DeviceInternals::of(*device)->conn->loop().heartbeatTicks() > registry.heartbeatLimit;
        }));
        scanner->scan();
        EXPECT_EQ(registry.devices.size(), 0u);
        EXPECT_TRUE(log.contains("remove net device during upgrade: " + sn, 400));
        EXPECT_TRUE(notices.takeChanges().empty());

        scanner->threadEnding();
        registry.close();
        camera->stopUdp();
        Clock::setTimeScaleForTesting(1.0);
    });
    if (!skip.empty()) GTEST_SKIP() << skip;
}

} // namespace
} // namespace korvel
