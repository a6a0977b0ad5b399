#pragma once
// The fixture of the engine tests that talk to the simulated camera: a camera of one product type reached
// over the simulated USB backend or over real UDP on loopback, and a connection to it (not yet opened).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "korvel/base/clock.h"
#include "rig.h"
#include "sim/camera.h"
#include "sim/loopback.h"
#include "sim/sim_platform.h"

namespace korvel::test {

template <class Param> class CamsimFixture : public ::testing::TestWithParam<Param> {
protected:
    // Library time runs at `timeScale` until the test ends; the host's mode follows the link.
    void startCamsim(bool usb, int productType, double timeScale) {
        Clock::setTimeScaleForTesting(timeScale);
        camera = std::make_shared<camsim::Camera>(camsim::makeCameraConfig(productType, 0));
        LinkTarget target;
        if (usb) {
            sim = std::make_shared<camsim::SimPlatform>();
            target.videoDevicePath = sim->plugUsb(camera);
            platform::setPlatform(sim);
            host.mode = kLinkUsbVideo;
        } else {
            const std::string ip = camsim::freeLoopbackAddress();
            ASSERT_TRUE(camera->serveUdp(ip));
            target.sourceIp = ip;
            host.mode = kLinkNetwork;
        }
        conn = std::make_unique<DeviceConnection>(host, target);
    }
    void TearDown() override {
        conn.reset();
        camera.reset();
        if (sim) platform::setPlatform(nullptr);
        Clock::setTimeScaleForTesting(1.0);
    }

    TestHost host;
    std::shared_ptr<camsim::Camera> camera;
    std::shared_ptr<camsim::SimPlatform> sim;
    std::unique_ptr<DeviceConnection> conn;
};

} // namespace korvel::test
