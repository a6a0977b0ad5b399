// Network cameras added by address: a simulated camera on its own loopback address answers the direct query,
// joins the registry like a scanned camera (without mDNS scans), keeps one entry, and leaves by its
// heartbeat.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "korvel/base/clock.h"
#include "korvel/registry/devices_private.h"
#include "korvel/registry/mdns_unicast.h"
#include "sim/camera.h"
#include "sim/camera_mdns.h"
#include "sim/loopback.h"
#include "sim/mdns_responder.h"
#include "sim/sim_platform.h"
#include "sim/status_report.h"
#include "sim_support/device_rig.h"
#include "sim_support/status_reporter.h"
#include "support/log_capture.h"

namespace korvel {
namespace {

using Changes = std::vector<std::pair<std::string, bool>>;

// A network camera on its own loopback address: UDP on 9999 and a responder on 5353 that answers only the
// querier.
struct LoopbackCamera {
    explicit LoopbackCamera(int index)
        : address(camsim::loopbackAddress(camsim::freeLoopbackAddress(9999), index).value_or("")),
          config(camsim::makeCameraConfig(3, index + 1)), camera(std::make_shared<camsim::Camera>(config)),
          identity(camsim::mdnsIdentityFor(config, address)), responder(identity, address, true) {}

    bool start() { return camera->serveUdp(address) && responder.start(); }

    std::string address;
    camsim::CameraConfig config;
    std::shared_ptr<camsim::Camera> camera;
    camsim::MdnsIdentity identity;
    camsim::MdnsResponder responder;
};

class DirectCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::setTimeScaleForTesting(test::kDeviceTestTimeScale);
        DevicesPrivate::Parts parts;
        parts.host = [sim = sim] { return std::static_pointer_cast<platform::Platform>(sim); };
        registry = std::make_unique<DevicesPrivate>(std::move(parts));
        registry->notifier.setCallback(
            [this](std::string sn, bool arrived, void*) {
                std::lock_guard lock(mutex);
                changes.emplace_back(std::move(sn), arrived);
            },
            nullptr);
        registry->start();
    }
    void TearDown() override {
        registry->close();
        Clock::setTimeScaleForTesting(1.0);
    }
    Changes takeChanges() {
        std::lock_guard lock(mutex);
        return std::exchange(changes, {});
    }

    test::LogCapture log;
    std::shared_ptr<camsim::SimPlatform> sim = std::make_shared<camsim::SimPlatform>();
    std::unique_ptr<DevicesPrivate> registry;
    std::mutex mutex;
    Changes changes;
};

TEST(DirectQuery, AddressTextMustBeDottedIpv4) {
    in_addr out{};
    for (const char* bad : {"", "camera.local", "1.2.3", "1.2.3.4.5", "256.1.1.1", "1.2.3.4 ", " 1.2.3.4",
                            "::1", "1.2.3.4:9999", "01234567890123456789"})
        EXPECT_FALSE(parseIpv4Address(bad, out)) << '"' << bad << '"';
    ASSERT_TRUE(parseIpv4Address("192.168.1.20", out));
    EXPECT_EQ(ntohl(out.s_addr), 0xC0A80114u);
}

TEST_F(DirectCameraTest, JoinsOnceWithoutScansThenLeavesByItsHeartbeat) {
    LoopbackCamera cam(0);
    ASSERT_TRUE(cam.start());
    test::StatusReporter reporter(cam.camera);
    ASSERT_FALSE(registry->mdnsScanEnabled);

    ASSERT_EQ(registry->addNetworkCamera(cam.address), 0);
    ASSERT_EQ(registry->devices.size(), 1u);
    const std::shared_ptr<Device> device = registry->devices.snapshot().front();
    EXPECT_EQ(device->devMode(), Device::DevModeNet);
    EXPECT_EQ(device->devIp(), cam.address);
    const std::string sn = device->devSn();
    EXPECT_EQ(sn.substr(1), cam.config.serial.substr(1));
    EXPECT_EQ(takeChanges(), (Changes{{sn, true}}));
    EXPECT_TRUE(log.contains("add net device: " + sn, 400));

    // The camera answers requests over its UDP link.
    int brightness = -1;
    EXPECT_EQ(device->cameraGetImageBrightnessR(brightness), 0);

    // Asking again keeps one entry and announces nothing.
    EXPECT_EQ(registry->addNetworkCamera(cam.address), 0);
    EXPECT_EQ(registry->devices.size(), 1u);

    // A new name reaches the listed camera through the network thread's direct queries.
    ASSERT_TRUE(cam.responder.setDeviceName("Renamed"));
    EXPECT_TRUE(test::eventually([&] { return device->devName() == "Renamed"; }, std::chrono::seconds(10)));
    EXPECT_TRUE(takeChanges().empty());

    // Silence and a disconnect notice: the heartbeat check drops it, with a departure notice.
    cam.camera->editFaults([](camsim::Faults& faults) { faults.stopHeartbeat = true; });
    cam.responder.setAnswering(false);
    ASSERT_TRUE(cam.camera->sendNetDisconnect());
    ASSERT_TRUE(test::eventually([&] { return registry->devices.size() == 0; }, std::chrono::seconds(20)));
    EXPECT_EQ(takeChanges(), (Changes{{sn, false}}));

    // It answers again: the network thread adds it back by its remembered address.
    cam.camera->editFaults([](camsim::Faults& faults) { faults.stopHeartbeat = false; });
    cam.responder.setAnswering(true);
    EXPECT_TRUE(test::eventually([&] { return registry->devices.size() == 1; }, std::chrono::seconds(20)));
    cam.camera->stopUdp();
}

TEST_F(DirectCameraTest, WrongSilentAndGarbledAddressesAddNothing) {
    EXPECT_EQ(registry->addNetworkCamera("camera-7"), -1);
    EXPECT_TRUE(log.containsFragment("not an IPv4 address"));

    // Nothing listens at this address.
    const std::string silent = camsim::loopbackAddress(camsim::freeLoopbackAddress(5353), 40).value_or("");
    ASSERT_FALSE(silent.empty());
    EXPECT_EQ(registry->addNetworkCamera(silent), -3);
    EXPECT_TRUE(log.containsFragment("no camera answered at " + silent));

    // Something at 5353 answers every datagram with bytes that are no DNS answer.
    const std::string garbled = camsim::loopbackAddress(silent, 1).value_or("");
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on); // other programs may listen on *:5353
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    bound.sin_port = htons(5353);
    inet_pton(AF_INET, garbled.c_str(), &bound.sin_addr);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&bound), sizeof bound), 0)
        << garbled << ": " << std::strerror(errno);
    std::atomic<int> answered{0};
    std::atomic<bool> done{false};
    std::thread garbage([&] {
        timeval tv{0, 100000};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        while (!done) {
            uint8_t in[512];
            sockaddr_in from{};
            socklen_t len = sizeof from;
            if (recvfrom(fd, in, sizeof in, 0, reinterpret_cast<sockaddr*>(&from), &len) <= 0) continue;
            const uint8_t junk[] = {0x00, 0x00, 0x84, 0x00, 0x00, 0x00, 0x00, 0x05, 0xC0, 0x0C, 0xFF};
            sendto(fd, junk, sizeof junk, 0, reinterpret_cast<sockaddr*>(&from), len);
            ++answered;
        }
    });
    EXPECT_EQ(registry->addNetworkCamera(garbled), -3);
    done = true;
    garbage.join();
    EXPECT_EQ(answered, 2); // asked twice: the garbage was read and dropped, not taken for an answer
    close(fd);
    EXPECT_EQ(registry->devices.size(), 0u);
    EXPECT_TRUE(takeChanges().empty());

    // A closed registry adds nothing.
    registry->close();
    EXPECT_EQ(registry->addNetworkCamera("127.0.0.1"), -1);
}

TEST_F(DirectCameraTest, TwoThreadsAddingOneCameraMakeOneEntry) {
    LoopbackCamera cam(2);
    ASSERT_TRUE(cam.start());
    test::StatusReporter reporter(cam.camera);
    std::atomic<int> results[2] = {-9, -9};
    std::thread a([&] { results[0] = registry->addNetworkCamera(cam.address); });
    std::thread b([&] { results[1] = registry->addNetworkCamera(cam.address); });
    a.join();
    b.join();
    EXPECT_EQ(results[0], 0);
    EXPECT_EQ(results[1], 0);
    EXPECT_EQ(registry->devices.size(), 1u);
    EXPECT_EQ(takeChanges().size(), 1u);
    registry->close();
    cam.camera->stopUdp();
}

} // namespace
} // namespace korvel
