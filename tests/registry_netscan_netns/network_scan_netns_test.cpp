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

// Built inside the namespace, in the order the parts need: the camera serving on its address with its mDNS
// responder and status reports, then a registry scanning every 3 s whose arrival and departure notices are
// recorded.
struct ScanRig {
    ScanRig() {
        registry.scanPeriod = 3;
        registry.notifier.setCallback(
            [this](std::string sn, bool arrived, void*) {
                std::lock_guard lock(notices.mutex);
                notices.changes.emplace_back(std::move(sn), arrived);
            },
            nullptr);
    }
    // The camera stops its heartbeat and no longer answers queries.
    void silence() {
        camera->editFaults([](camsim::Faults& faults) { faults.stopHeartbeat = true; });
        responder.setAnswering(false);
    }
    // The device's heartbeat check has run out, so the next scan drops it.
    bool heartbeatLost(Device& device) {
        return test::eventually([&] {
            return DeviceInternals::of(device)->conn->loop().heartbeatTicks() > registry.heartbeatLimit;
        });
    }

    const camsim::CameraConfig config = camsim::makeCameraConfig(3, 1);
    const std::shared_ptr<camsim::Camera> camera = std::make_shared<camsim::Camera>(config);
    const camsim::MdnsIdentity identity = camsim::mdnsIdentityFor(config, kCameraAddress);
    camsim::MdnsResponder responder{identity, kCameraAddress};
    // False when the camera or its responder cannot serve.
    const bool serving = camera->serveUdp(kCameraAddress) && responder.start();
    test::StatusReporter reporter{camera};
    Notices notices;
    DevicesPrivate registry;
};

TEST(NetworkScanNetns, RegistersRenamesAndDropsTheCamera) {
    LogCapture log;
    const std::string skip = test::runInPrivateNetwork(test::vethPairNetwork(), [&] {
        Clock::setTimeScaleForTesting(test::kDeviceTestTimeScale);
        ScanRig rig;
        ASSERT_TRUE(rig.serving);
        std::unique_ptr<NetworkScanner> scanner = makeNetworkScanner(rig.registry);
        scanner->threadStarted();

        // A white list without the camera keeps it out.
        rig.registry.setWhiteList({"00:00:00:00:00:00"});
        scanner->scan();
        EXPECT_EQ(rig.registry.devices.size(), 0u);
        EXPECT_TRUE(rig.notices.takeChanges().empty());
        EXPECT_FALSE(log.containsFragment("try to add net device"));

        // Its BLE MAC in upper case lets it in: opened, started, listed and announced.
        rig.registry.setWhiteList({upper(rig.identity.bleMac)});
        scanner->scan();
        ASSERT_EQ(rig.registry.devices.size(), 1u);
        const std::shared_ptr<Device> device = rig.registry.devices.snapshot().front();
        EXPECT_EQ(device->devMode(), Device::DevModeNet);
        // The network link reports the serial number with its own first letter.
        const std::string sn = device->devSn();
        EXPECT_EQ(sn.substr(1), rig.config.serial.substr(1));
        EXPECT_EQ(device->devBleMac(), rig.identity.bleMac);
        EXPECT_EQ(device->devIp(), kCameraAddress);
        EXPECT_EQ(rig.notices.takeChanges(), (std::vector<std::pair<std::string, bool>>{{sn, true}}));
        EXPECT_TRUE(
            log.contains("try to add net device: " + rig.identity.deviceName + " " + rig.identity.ssid, 400));
        EXPECT_TRUE(log.contains("add net device: " + sn, 400));
        EXPECT_TRUE(log.contains("device_name = " + rig.identity.deviceName, 400));

        // A new advertised name: renamed with one event 3003, neither departure nor arrival.
        device->setDevEventNotifyCallbackFunc(
            [&](void*, int code, const void*) {
                std::lock_guard lock(rig.notices.mutex);
                rig.notices.events.push_back(code);
            },
            nullptr);
        ASSERT_TRUE(rig.responder.setDeviceName("Renamed"));
        scanner->scan();
        EXPECT_EQ(device->devName(), "Renamed");
        EXPECT_EQ(rig.registry.devices.size(), 1u);
        EXPECT_TRUE(rig.notices.takeChanges().empty());
        const std::vector<int> events = rig.notices.takeEvents();
        EXPECT_EQ(std::count(events.begin(), events.end(), 3003), 1);

        // The camera says the connection is gone and answers no more: the next scan drops it.
        rig.silence();
        ASSERT_TRUE(rig.camera->sendNetDisconnect());
        ASSERT_TRUE(rig.heartbeatLost(*device));
        scanner->scan();
        EXPECT_EQ(rig.registry.devices.size(), 0u);
        EXPECT_EQ(rig.notices.takeChanges(), (std::vector<std::pair<std::string, bool>>{{sn, false}}));
        EXPECT_TRUE(log.contains("heartbeat check timeout, dev Renamed disconnect", 200));
        EXPECT_TRUE(log.contains("scanDevByMdns end...", 400));

        scanner->threadEnding();
        EXPECT_EQ(log.count("Closed sockets"), 1);
        rig.registry.close();
        rig.camera->stopUdp();
        Clock::setTimeScaleForTesting(1.0);
    });
    if (!skip.empty()) GTEST_SKIP() << skip;
}

// Once its upgrade has begun the camera reboots: its silence on the network is no departure to report.
TEST(NetworkScanNetns, CameraUnderUpgradeDepartsSilently) {
    LogCapture log;
    const std::string skip = test::runInPrivateNetwork(test::vethPairNetwork(), [&] {
        Clock::setTimeScaleForTesting(test::kDeviceTestTimeScale);
        ScanRig rig;
        ASSERT_TRUE(rig.serving);
        // The serial number as the network link reports it.
        std::string sn = rig.config.serial;
        markSerialWithLink(sn, rig.config.productType, Device::DevModeNet);
        std::unique_ptr<NetworkScanner> scanner = makeNetworkScanner(rig.registry);
        scanner->threadStarted();

        scanner->scan();
        ASSERT_EQ(rig.registry.devices.size(), 1u);
        const std::shared_ptr<Device> device = rig.registry.devices.snapshot().front();
        ASSERT_EQ(device->devSn(), sn);
        EXPECT_EQ(rig.notices.takeChanges(), (std::vector<std::pair<std::string, bool>>{{sn, true}}));

        // The upgrade begins; the camera goes quiet as it reboots.
        rig.registry.notifier.setUpgradeSn(sn);
        rig.silence();
        ASSERT_TRUE(rig.heartbeatLost(*device));
        scanner->scan();
        EXPECT_EQ(rig.registry.devices.size(), 0u);
        EXPECT_TRUE(log.contains("remove net device during upgrade: " + sn, 400));
        EXPECT_TRUE(rig.notices.takeChanges().empty());

        scanner->threadEnding();
        rig.registry.close();
        rig.camera->stopUdp();
        Clock::setTimeScaleForTesting(1.0);
    });
    if (!skip.empty()) GTEST_SKIP() << skip;
}

} // namespace
} // namespace korvel
