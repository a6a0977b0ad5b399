// The exported task object against the process-wide registry with a simulated camera. Only this file touches
// the registry: it lives until the process ends.
#include "korvel/DevUpgrade.h"

#include <gtest/gtest.h>

#include <vector>

#include "korvel/Devices.h"
#include "korvel/base/clock.h"
#include "korvel/device/device_private.h"
#include "korvel/log/log.h"
#include "korvel/registry/devices_internals.h"
#include "korvel/registry/devices_private.h"
#include "korvel/upgrade/dev_upgrade_private.h"
#include "sim/camera.h"
#include "sim/sim_platform.h"
#include "sim_support/device_rig.h"
#include "support/log_capture.h"

using namespace korvel;
using korvel::test::eventually;
using korvel::test::LogCapture;

TEST(DevUpgrade, MarksItsCameraConfiguresAndFailsCleanlyWhereNothingIsBuilt) {
    Clock::setTimeScaleForTesting(test::kDeviceTestTimeScale);
    auto sim = std::make_shared<camsim::SimPlatform>();
    platform::setPlatform(sim);
    LogCapture log;
    Devices& devices = Devices::get();
    auto cam = std::make_shared<camsim::Camera>(camsim::makeCameraConfig(0, 9, camsim::Link::Usb));
    sim->plugUsb(cam);
    const std::string sn = cam->config().serial;
    ASSERT_TRUE(eventually([&] { return devices.getDevBySn(sn) != nullptr; }, std::chrono::seconds(10)));

    {
        // An unknown serial number: logged, nothing marked, and a start reports one failure (from the worker,
        // which the destructor waits for).
        std::vector<int> seen;
        {
            DevUpgrade task("no-such-camera", DevUgTaskUpgrade, "/tmp/none.bin");
            EXPECT_TRUE(log.contains("no matched device: sn = no-such-camera", kLogError));
            EXPECT_EQ(DevicesInternals::of(devices)->notifier.upgradeSn(), "");
            task.setUgProgressCallback([&](void*, int p, DevUgErrType) { seen.push_back(p); }, nullptr);
            task.start();
        }
        EXPECT_EQ(seen, std::vector<int>{-3});
    }

    {
        DevUpgrade task(sn, DevUgTaskLog, "/fw/pkg.bin");
        DevUpgradePrivate* d = DevUpgradeInternals::of(task);
        EXPECT_EQ(DevicesInternals::of(devices)->notifier.upgradeSn(), sn);
        ASSERT_NE(d->device, nullptr);
        EXPECT_EQ(d->device, devices.getDevBySn(sn));
        EXPECT_EQ(d->sn, sn);
        EXPECT_EQ(d->fwFile, "/fw/pkg.bin");
        EXPECT_EQ(d->taskType, DevUgTaskLog);
        EXPECT_EQ(d->upgradeType, DevUgTypeMtp);

        task.setFwDir("/work/fw");
        task.setUgPatchDir("/work/patch/");
        task.setLogDir("logs");
        task.setTaskType(DevUgTaskUpgrade);
        task.setUpgradeType(DevUgTypeUvc);
        EXPECT_EQ(d->fwDir, "/work/fw/");
        EXPECT_EQ(d->patchDir, "/work/patch/");
        EXPECT_EQ(d->logDir, "logs/");
        EXPECT_EQ(d->taskType, DevUgTaskUpgrade);
        EXPECT_EQ(d->upgradeType, DevUgTypeUvc);

        // Assignment copies the configuration, not the private part.
        DevUpgrade other("no-such-camera", DevUgTaskLog, "");
        other = task;
        DevUpgradePrivate* o = DevUpgradeInternals::of(other);
        EXPECT_NE(o, d);
        EXPECT_EQ(o->fwDir, "/work/fw/");
        EXPECT_EQ(o->sn, sn);
        EXPECT_EQ(o->device, d->device);
        EXPECT_EQ(o->upgradeType, DevUgTypeUvc);

        d->setUpgradePause(true);
    }
    // Both tasks gone: the camera is no longer marked and its loop runs again.
    EXPECT_EQ(DevicesInternals::of(devices)->notifier.upgradeSn(), "");
    auto dev = devices.getDevBySn(sn);
    ASSERT_NE(dev, nullptr);
    EXPECT_FALSE(DeviceInternals::of(*dev)->conn->loop().upgradePaused());

    devices.close();
    platform::setPlatform(nullptr);
    Clock::setTimeScaleForTesting(1.0);
}
