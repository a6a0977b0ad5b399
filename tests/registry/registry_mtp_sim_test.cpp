// The registry's portable-device pass against a simulated camera plugged in as an MTP device: found, started
// and controlled over the MTP channel, and dropped when unplugged.
#include <gtest/gtest.h>

#include "korvel/registry/devices_private.h"
#include "registry_waits.h"
#include "sim/camera.h"
#include "sim/sim_platform.h"
#include "sim_support/device_rig.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

using namespace korvel;
using namespace korvel::registry_test;
using korvel::test::eventually;

TEST(RegistryMtpSim, PortableCameraIsFoundStartedAndControlledOverMtp) {
    ScaledTime time;
    test::LogCapture log;
    test::TempDir storage;
    test::TempDir local;
    auto sim = std::make_shared<camsim::SimPlatform>();
    // The registry reaches the host through the global platform, so the simulator is installed
    // before DevicesPrivate starts.
    platform::setPlatform(sim);
    EventLog notices;
    {
        DevicesPrivate d;
        d.notifier.setCallback(
            [&](std::string sn, bool arrived, void*) { notices.push(sn + (arrived ? "+" : "-")); }, nullptr);
        d.start();
        auto cam = std::make_shared<camsim::Camera>(camsim::makeCameraConfig(3, 7, camsim::Link::Mtp));
        // The serial number is read from the camera's own config, so the expectations don't depend
        // on how makeCameraConfig forms it.
        const std::string sn = cam->config().serial;
        // plugMtp returns the path the camera appears under, and the registered device must carry
        // that same path.
        const std::wstring id = sim->plugMtp(cam, storage.path());
        ASSERT_TRUE(eventually([&] { return notices.count(sn + "+") == 1; }, kRegistryWait));
        EXPECT_TRUE(log.contains("add mtp device: " + sn));

        auto device = d.devices.bySn(sn);
        ASSERT_TRUE(device);
        EXPECT_EQ(device->devMode(), Device::DevModeMtp);
        EXPECT_EQ(device->videoDevPath(), id);
        EXPECT_TRUE(device->isInited());

        // Control messages and files over the same link.
        ASSERT_EQ(device->sysMgSetLedBrightnessR(42), 0);
        unsigned char led = 0;
        // The read is retried until it shows 42, since the set value may not be visible on the
        // first read back.
        ASSERT_TRUE(eventually([&] { return device->sysMgGetLedBrightnessR(led) == 0 && led == 42; }));
        ASSERT_EQ(device->mtpCopyFileToDir(local.write("hello.txt", {'h', 'i'}), "/", {}), 0);
        std::list<MtpFileInfo> files;
        ASSERT_EQ(device->mtpGetDirFileInfo("/", files), 0);
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files.front().fileName, "hello.txt");

        // Unplugging must bring exactly one removal notice and leave the list empty.
        sim->unplug(id);
        ASSERT_TRUE(eventually([&] { return notices.count(sn + "-") == 1; }, kRegistryWait));
        EXPECT_TRUE(log.contains("remove mtp device: " + sn));
        EXPECT_EQ(d.devices.size(), 0u);
        d.close();
    }
    platform::setPlatform(nullptr);
}
