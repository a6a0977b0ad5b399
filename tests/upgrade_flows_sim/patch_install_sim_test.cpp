// A package patched into a simulated camera's updater through a real Device: header skeleton up, current
// image down through video frames, patch list up, patch, rename, reboot.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "korvel/base/clock.h"
#include "korvel/upgrade/dev_upgrade_private.h"
#include "korvel/upgrade/upgrade_flows.h"
#include "sim/upgrade_system_helper.h"
#include "sim_support/device_rig.h"
#include "support/firmware_package.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace korvel::test {
namespace {

class PatchInstallSim : public ::testing::Test {
protected:
    // Each test gets a fresh USB rig for product 0, a simulated system in updater mode, and a
    // clock scaled to 0.002, so library waits shrink 500-fold.
    void SetUp() override {
        rig = startedRig(SimLink::Usb, 0);
        ASSERT_TRUE(rig);
        Clock::setTimeScaleForTesting(0.002);
        system = std::make_shared<camsim::UpgradeSystem>(cameraRoot.path().string());
        helper = std::make_shared<camsim::UpgradeSystemHelper>(rig->camera, system);
        system->setMode(camsim::CameraMode::Updater);
        // The helper answers the camera's USB upgrade traffic from the simulated system.
        rig->camera->setUsbHelper(helper);
        // The no-op deleter keeps ownership with the rig; the task's look-up always returns this
        // same device.
        std::shared_ptr<Device> dev(rig->device.get(), [](Device*) {});
        task = std::make_unique<DevUpgradePrivate>(nullptr, [dev](const std::string&) { return dev; });
        task->sn = rig->device->devSn();
        task->holdDevice(dev);
        // The trailing slash is required because the working file paths are built by appending
        // names, as in fwDir + "patch.bin".
        task->fwDir = withTrailingSlash(work.path().string());
        task->setProgressCallback([this](void*, int p, DevUgErrType) { reports.push_back(p); }, nullptr);
        info = rig->device->devInfo();
    }
    // The task goes first because it holds the device alias, and the helper is detached before the
    // rig is reset; the clock scale is restored for later tests.
    void TearDown() override {
        task.reset();
        if (rig) rig->camera->setUsbHelper(nullptr);
        helper.reset();
        rig.reset();
        Clock::setTimeScaleForTesting(1.0);
    }

    // Two images of one layout: the same packet sizes, different contents and versions.
    std::vector<uint8_t> image(uint32_t version, uint8_t seed, PackageSpec& spec) {
        // The header fields come from the rig's device info, so the camera accepts the package as
        // its own.
        spec.model = info.productName;
        spec.variant = info.firmwareType;
        spec.chip = info.platform;
        spec.version = version;
        // Both images have 40000 system bytes, and the seed shifts every 997th byte, so sizes
        // match and contents differ.
        std::vector<uint8_t> system = patternBytes(40000, 1);
        for (size_t i = 0; i < system.size(); i += 997)
            system[i] = static_cast<uint8_t>(system[i] + seed);
        spec.modules = {{1, buildCameraPackage({{0, system}, {7, patternBytes(9000, seed)}})}};
        return buildPackage(spec);
    }

    TempDir work, cameraRoot;
    std::unique_ptr<DeviceRig> rig;
    std::shared_ptr<camsim::UpgradeSystem> system;
    std::shared_ptr<camsim::UpgradeSystemHelper> helper;
    std::unique_ptr<DevUpgradePrivate> task;
    Device::DevInfo info;
    std::vector<int> reports;
};

TEST_F(PatchInstallSim, InstalledImageBecomesThePackageByteForByte) {
    struct Case {
        const char* name;
        double frameLoss;
        int xuFailures; // extension-unit transfers of the frame download that fail
        std::set<uint32_t> failedPackets;
    } cases[] = {
        {"clean link", 0, 0, {}},
        {"5% of the frames lost", 0.05, 0, {}},
        {"upload packets refused once", 0, 0, {1, 2, 3}},
        {"extension-unit failures of the download", 0, 2, {}},
    };
    // All cases share one rig, so each pass rewrites A, resets the faults and clears the reports.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        PackageSpec specA, specB;
        const auto a = image(0x02000000, 0, specA);
        const auto b = image(0x02000100, 5, specB);
        ASSERT_EQ(a.size(), b.size());
        ASSERT_NE(a, b);
        // The previous pass left the camera in its main system, so it is put back into the
        // updater.
        system->setMode(camsim::CameraMode::Updater);
        ASSERT_TRUE(system->fs().write("/app/firmware/installed.bin", a));
        helper->frames().edit(
            [&](camsim::FrameSender&, camsim::VideoStreamFaults& f) { f.loss = c.frameLoss; });
        // This many extension-unit transfers of the frame download fail, and the download must
        // recover from them.
        helper->frames().failTransfers(c.xuFailures);
        // Packets 1, 2 and 3 are each refused once, then accepted on retry.
        system->failPacketsOnce(c.failedPackets);
        const std::string packagePath = work.write(packageFileName(specB), b);
        // Progress starts at 27; the checks below expect it never to fall and to end at 98.
        task->progress = 27;
        LogCapture log;
        ASSERT_TRUE(installPatchPackage(*task, packagePath, false));
        EXPECT_EQ(system->installedImage(), b);
        EXPECT_EQ(system->installedVersion(), 0x02000100u);
        EXPECT_EQ(system->mode(), camsim::CameraMode::MainSystem);
        EXPECT_TRUE(log.contains("bspatch fw successfully"));
        // Working files are gone; the package stays for the caller.
        EXPECT_FALSE(std::filesystem::exists(task->fwDir + "patch.bin"));
        EXPECT_FALSE(std::filesystem::exists(task->fwDir + "devFw.bin"));
        EXPECT_FALSE(std::filesystem::exists(task->fwDir + "fwheader.bin.lzma"));
        ASSERT_FALSE(reports.empty());
        for (size_t i = 1; i < reports.size(); ++i)
            EXPECT_GE(reports[i], reports[i - 1]);
        // The install stops at 98, leaving the final steps to the calling flow.
        EXPECT_EQ(reports.back(), 98);
    }
}

TEST_F(PatchInstallSim, ImageThatDoesNotMatchTheCameraIsNeverInstalled) {
    // The camera's installed image has a different packet layout: the image it rebuilds is not the one the
    // host diffs against in the way the patch expects, or it builds none; either way nothing is installed.
    PackageSpec specA, specB;
    auto a = image(0x02000000, 0, specA);
    const auto b = image(0x02000100, 5, specB);
    // Halving A gives the installed image a different packet layout from B's.
    a.resize(a.size() / 2);
    ASSERT_TRUE(system->fs().write("/app/firmware/installed.bin", a));
    const std::string packagePath = work.write(packageFileName(specB), b);
    task->progress = 27;
    EXPECT_FALSE(installPatchPackage(*task, packagePath, false));
    EXPECT_EQ(system->installedImage(), a);
    // No report reaches 90, so the failure happens before the late stages of the install.
    EXPECT_TRUE(std::none_of(reports.begin(), reports.end(), [](int p) { return p >= 90; }));
}

} // namespace
} // namespace korvel::test
