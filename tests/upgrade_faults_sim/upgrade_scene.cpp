/*
 * Builds and drives one upgrade scene. The constructor puts a simulated camera in its main system
 * behind a reboot replug, so that it leaves and rejoins the bus, and waits for the process-wide
 * registry to list it. It then builds images A and B from that device's own info and installs A.
 * run() starts the exported task on a package file and gathers each progress report under a mutex
 * until 100 or -3 arrives or the real-time limit passes. The expect helpers judge the gathered
 * reports against the camera's installed image.
 */
#include "upgrade_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "korvel/Devices.h"
#include "sim_support/device_rig.h"
#include "support/firmware_package.h"

namespace korvel::test {
namespace {

// Library time a reboot keeps the camera off the bus.
constexpr long long kRebootMs = 3000;
// Real time a whole flow may take on a loaded machine (its waits are library time, scaled down).
constexpr auto kFlowLimit = std::chrono::minutes(3);

// Two images of one layout: the same packet sizes, different contents and versions.
std::vector<uint8_t> image(const Device::DevInfo& info, size_t systemBytes, uint32_t version, uint8_t seed,
                           PackageSpec& spec) {
    // Model, variant and chip are taken from the live device info, so the package header names the
    // camera it is built for.
    spec.model = info.productName;
    spec.variant = info.firmwareType;
    spec.chip = info.platform;
    spec.version = version;
    // Both images start from the same pattern and length; only every 997th byte is shifted by the
    // seed. With 40000 bytes that is 41 bytes (indices 0, 997, … 39880), so A (seed 0) and B (seed
    // 5) share a layout but differ in content.
    std::vector<uint8_t> main = patternBytes(systemBytes, 1);
    for (size_t i = 0; i < main.size(); i += 997)
        main[i] = static_cast<uint8_t>(main[i] + seed);
    // The camera package carries system data as module 0 and 9000 seed-dependent bytes as module
    // 7, and sits in the outer package as module 1.
    spec.modules = {{1, buildCameraPackage({{0, main}, {7, patternBytes(9000, seed)}})}};
    return buildPackage(spec);
}

} // namespace

// Counts reports with exactly this value; after a success, for example, count(100) must be 1.
int UpgradeOutcome::count(int progress) const {
    return static_cast<int>(
        std::count_if(reports.begin(), reports.end(),
                      [progress](const ProgressReport& r) { return r.progress == progress; }));
}

UpgradeScene::UpgradeScene(std::shared_ptr<camsim::SimPlatform> sim, int index, size_t systemBytes) {
    camera = std::make_shared<camsim::Camera>(camsim::makeCameraConfig(0, index, camsim::Link::Usb));
    system = std::make_shared<camsim::UpgradeSystem>(cameraRoot.path().string());
    helper = std::make_shared<camsim::UpgradeSystemHelper>(camera, system);
    system->setMode(camsim::CameraMode::MainSystem);
    sn = camera->config().serial;
    replug = std::make_unique<camsim::RebootReplug>(std::move(sim), camera, system, helper, kRebootMs);
    // Joining the registry happens asynchronously, so it is polled for up to 30 s of real time; on
    // a timeout ready_ stays false.
    if (!eventually([&] { return Devices::get().getDevBySn(sn) != nullptr; }, std::chrono::seconds(30))) {
        ADD_FAILURE() << "camera " << sn << " never joined the registry";
        return;
    }
    std::shared_ptr<Device> dev = Devices::get().getDevBySn(sn);
    // The device may have left between the poll and this look-up; a null result also leaves the
    // scene not ready.
    if (!dev) return;
    const Device::DevInfo info = dev->devInfo();
    // The reference is dropped at once, so the scene holds no device while the task runs and the
    // camera reboots.
    dev.reset();
    PackageSpec specA, specB;
    previous = image(info, systemBytes, kPreviousVersion, 0, specA);
    package = image(info, systemBytes, kPackageVersion, 5, specB);
    // A must be in place as the installed image before B is written out; if the write fails,
    // ready_ stays false.
    if (!system->fs().write("/app/firmware/installed.bin", previous)) return;
    packageName = packageFileName(specB);
    packagePath = given.write(packageName, package);
    // Ready only when the images differ yet have equal sizes, the shared layout the patch path
    // diffs against.
    ready_ = previous != package && previous.size() == package.size();
}

UpgradeScene::~UpgradeScene() {
    // The replug is stopped here, before the temp directories, which are declared later and so
    // destroyed earlier, remove the root the simulated system works in.
    replug.reset();
}

UpgradeOutcome UpgradeScene::run(const std::string& file) {
    UpgradeOutcome out;
    std::mutex mutex;
    std::atomic<bool> finished{false};
    {
        // The task lives only in this block, so it is destroyed before the outcome is returned.
        DevUpgrade task(sn, DevUgTaskUpgrade, file);
        task.setFwDir(fwDir.path().string());
        task.setUgPatchDir(patchDir.path().string());
        task.setUgProgressCallback(
            [&](void*, int p, DevUgErrType e) {
                // Looked at when reported: the image must already be in place.
                const bool imageInPlace = p != 100 || system->installedImage() == package;
                std::lock_guard<std::mutex> lock(mutex);
                if (!imageInPlace) out.hundredWithoutImage = true;
                out.reports.push_back({p, e});
                // Only 100 and -3 end the wait; other negative values such as -2 do not.
                if (p == 100 || p == -3) finished = true;
            },
            nullptr);
        task.start();
        // Stays false when neither terminal value arrives within kFlowLimit.
        out.finished = eventually([&] { return finished.load(); }, kFlowLimit);
    }
    // Taken before out is copied, because every write to out in the callback holds the same mutex.
    std::lock_guard<std::mutex> lock(mutex);
    return out;
}

void expectSaneProgress(const UpgradeOutcome& out) {
    EXPECT_FALSE(out.hundredWithoutImage) << "100 reported before the camera's image was the package";
    // Starting at -1 lets a first report of 0 pass the ordering check.
    int last = -1;
    for (const ProgressReport& r : out.reports) {
        EXPECT_TRUE(r.progress == -2 || r.progress == -3 || (r.progress >= 0 && r.progress <= 100))
            << r.progress;
        // Negative codes are left out of the ordering, so a -3 after 60 does not count as falling
        // back.
        if (r.progress < 0) continue;
        EXPECT_GE(r.progress, last) << "progress fell back";
        last = r.progress;
    }
}

void expectInstalled(const UpgradeScene& scene, const UpgradeOutcome& out) {
    ASSERT_TRUE(out.finished);
    expectSaneProgress(out);
    EXPECT_EQ(out.count(100), 1);
    EXPECT_EQ(out.count(-3), 0);
    // Guarantees that the index size - 2 used below exists.
    ASSERT_GE(out.reports.size(), 2u);
    EXPECT_EQ(out.reports.back().progress, 100);
    EXPECT_EQ(out.reports[out.reports.size() - 2].progress, 99);
    EXPECT_TRUE(scene.system->installedImage() == scene.package)
        << "installed image differs from the package";
    EXPECT_EQ(scene.system->installedVersion(), UpgradeScene::kPackageVersion);
    EXPECT_EQ(scene.system->mode(), camsim::CameraMode::MainSystem);
}

void expectFailedKeepingPrevious(const UpgradeScene& scene, const UpgradeOutcome& out) {
    ASSERT_TRUE(out.finished);
    expectSaneProgress(out);
    EXPECT_EQ(out.count(100), 0);
    EXPECT_EQ(out.count(-3), 1);
    EXPECT_TRUE(out.endsWith(-3));
    EXPECT_TRUE(scene.system->installedImage() == scene.previous) << "the camera's image changed";
    // A version of 0 means no image was renamed into place during the run.
    EXPECT_EQ(scene.system->installedVersion(), 0u) << "an image was renamed into place";
}

} // namespace korvel::test
