// One firmware upgrade from start to finish through the exported task and the process-wide registry: the
// simulated camera leaves the bus at each reboot and comes back in its new program, and the task finds it
// again by serial number. The registry stays open for the program's other flows; the camera is unplugged at
// the end and the registry drops it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "korvel/DevUpgrade.h"
#include "korvel/Devices.h"
#include "korvel/base/clock.h"
#include "sim/camera.h"
#include "sim/reboot_replug.h"
#include "sim/sim_platform.h"
#include "sim/upgrade_system.h"
#include "sim/upgrade_system_helper.h"
#include "sim_support/device_rig.h"
#include "support/firmware_package.h"
#include "support/temp_dir.h"
#include "upgrade_sim_rig.h"

namespace korvel::test {
namespace {

struct Reports {
    std::mutex mutex;
    std::vector<int> values;
    bool hundredBeforeInstall = false;
    std::atomic<bool> finished{false};
};

TEST(WholeUpgradeSim, MainSystemImageBecomesThePackageAcrossTheCamerasReboots) {
    Clock::setTimeScaleForTesting(0.05);
    auto sim = upgradeSimPlatform();
    TempDir fwDir, patchDir, cameraRoot;

    // A serial number of its own: the process-wide registry may still know the cameras of earlier flows.
    auto camera = std::make_shared<camsim::Camera>(camsim::makeCameraConfig(0, 4, camsim::Link::Usb));
    auto system = std::make_shared<camsim::UpgradeSystem>(cameraRoot.path().string());
    auto helper = std::make_shared<camsim::UpgradeSystemHelper>(camera, system);
    system->setMode(camsim::CameraMode::MainSystem);
    const std::string sn = camera->config().serial;

    Devices& devices = Devices::get();
    auto replug = std::make_unique<camsim::RebootReplug>(sim, camera, system, helper, 3000);
    ASSERT_TRUE(eventually([&] { return devices.getDevBySn(sn) != nullptr; }, std::chrono::seconds(20)));
    const Device::DevInfo info = devices.getDevBySn(sn)->devInfo();

    // Images A (installed) and B (the package) of one layout.
    auto image = [&](uint32_t version, uint8_t seed, PackageSpec& spec) {
        spec.model = info.productName;
        spec.variant = info.firmwareType;
        spec.chip = info.platform;
        spec.version = version;
        std::vector<uint8_t> main = patternBytes(40000, 1);
        for (size_t i = 0; i < main.size(); i += 997)
            main[i] = static_cast<uint8_t>(main[i] + seed);
        spec.modules = {{1, buildCameraPackage({{0, main}, {7, patternBytes(9000, seed)}})}};
        return buildPackage(spec);
    };
    PackageSpec specA, specB;
    const auto a = image(0x02000000, 0, specA);
    const auto b = image(0x02000100, 5, specB);
    ASSERT_NE(a, b);
    ASSERT_TRUE(system->fs().write("/app/firmware/installed.bin", a));
    const std::string packagePath = fwDir.write(packageFileName(specB), b);

    Reports reports;
    {
        DevUpgrade task(sn, DevUgTaskUpgrade, packagePath);
        task.setFwDir(fwDir.path().string());
        task.setUgPatchDir(patchDir.path().string());
        task.setUgProgressCallback(
            [&](void*, int p, DevUgErrType) {
                std::lock_guard<std::mutex> lock(reports.mutex);
                // 100 may only follow an installation that checks out.
                if (p == 100 && system->installedImage() != b) reports.hundredBeforeInstall = true;
                reports.values.push_back(p);
                if (p == 100 || p == -3) reports.finished = true;
            },
            nullptr);
        task.start();
        ASSERT_TRUE(eventually([&] { return reports.finished.load(); }, std::chrono::minutes(5)));
    }

    std::lock_guard<std::mutex> lock(reports.mutex);
    const std::vector<int>& v = reports.values;
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(v.back(), 100);
    EXPECT_FALSE(reports.hundredBeforeInstall);
    EXPECT_TRUE(std::all_of(v.begin(), v.end(), [](int p) { return p >= 0 && p <= 100; }));
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
    ASSERT_GE(v.size(), 2u);
    EXPECT_EQ(v[v.size() - 2], 99);
    EXPECT_EQ(system->installedImage(), b);
    EXPECT_EQ(system->installedVersion(), 0x02000100u);
    EXPECT_EQ(system->mode(), camsim::CameraMode::MainSystem);
    // The updater renewed itself first, and the camera rebooted three times: into the updater, into the new
    // upgrade system, into the main system.
    EXPECT_FALSE(system->installedUpgradeSystem().empty());
    EXPECT_TRUE(eventually([&] { return replug->reboots() == 3; }));

    // The camera answers with the version it booted.
    ASSERT_TRUE(eventually([&] { return devices.getDevBySn(sn) != nullptr; }, std::chrono::seconds(20)));
    EXPECT_EQ(devices.getDevBySn(sn)->devVersion(), "2.0.1.0");
    replug.reset();
    EXPECT_TRUE(eventually([&] { return devices.getDevBySn(sn) == nullptr; }, std::chrono::seconds(20)));
    Clock::setTimeScaleForTesting(1.0);
}

} // namespace
} // namespace korvel::test
