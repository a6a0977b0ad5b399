// A DevUpgrade task run through the public interface against cameras plugged into the simulated platform and
// found by the process-wide registry. Only this suite's binary touches that registry.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "korvel/DevUpgrade.h"
#include "korvel/Devices.h"
#include "korvel/base/clock.h"
#include "korvel/platform/platform.h"
#include "sim/camera.h"
#include "sim/sim_platform.h"
#include "sim_support/device_rig.h"
#include "support/firmware_package.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace korvel::test {
namespace {

struct Report {
    int progress;
    DevUgErrType err;
    bool operator==(const Report&) const = default;
};

class Reports {
public:
    DevUgProgressCallback callback() {
        return [this](void*, int p, DevUgErrType e) {
            std::lock_guard<std::mutex> lock(mutex_);
            list_.push_back({p, e});
        };
    }
    std::vector<Report> list() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return list_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Report> list_;
};

class UpgradeTask : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sim = std::make_shared<camsim::SimPlatform>();
        platform::setPlatform(sim);
        // Reboot waits last many library seconds.
        Clock::setTimeScaleForTesting(0.002);
        Devices::get();
    }
    static void TearDownTestSuite() {
        Devices::get().close();
        Clock::setTimeScaleForTesting(1.0);
    }
    void TearDown() override {
        if (!path.empty()) sim->unplug(path);
    }

    // Plugs a camera of this product in over USB and waits until the registry holds it.
    std::string plugCamera(int productType, int index) {
        camera =
            std::make_shared<camsim::Camera>(camsim::makeCameraConfig(productType, index, camsim::Link::Usb));
        path = sim->plugUsb(camera);
        const std::string sn = camera->config().serial;
        EXPECT_TRUE(
            eventually([&] { return Devices::get().getDevBySn(sn) != nullptr; }, std::chrono::seconds(10)));
        return sn;
    }

    // A valid package named for the camera the registry holds under `sn`.
    std::string writePackage(const std::string& sn,
                             const std::function<void(std::vector<uint8_t>&)>& edit = {}) {
        const Device::DevInfo info = Devices::get().getDevBySn(sn)->devInfo();
        PackageSpec spec;
        spec.model = info.productName;
        spec.variant = info.firmwareType;
        spec.chip = info.platform;
        spec.version = 0x02000000;
        spec.modules = {{spec.model == "Zelvix_wren2" ? 2u : 1u,
                         buildCameraPackage({{0, patternBytes(3000, 1)}, {7, patternBytes(900, 2)}})}};
        std::vector<uint8_t> bytes = buildPackage(spec);
        if (edit) edit(bytes);
        return given.write(packageFileName(spec), bytes);
    }

    static std::shared_ptr<camsim::SimPlatform> sim;
    std::shared_ptr<camsim::Camera> camera;
    std::wstring path;
    TempDir given, work;
    Reports reports;
};

std::shared_ptr<camsim::SimPlatform> UpgradeTask::sim;

TEST_F(UpgradeTask, UnknownSerialNumberFailsOnceWhenStarted) {
    LogCapture log;
    {
        DevUpgrade task("CS-NOT-THERE", DevUgTaskUpgrade, "/nonexistent/package.bin");
        task.setUgProgressCallback(reports.callback(), nullptr);
        EXPECT_TRUE(log.contains("no matched device: sn = CS-NOT-THERE"));
        task.start();
        task.start(); // a second start while the first runs (or ran) starts nothing
    }
    EXPECT_EQ(reports.list(), (std::vector<Report>{{-3, DevUgErrNone}}));
}

TEST_F(UpgradeTask, PackageCorruptedOnDiskIsRefusedBeforeTheCameraIsTouched) {
    const std::string sn = plugCamera(0, 31);
    // One byte of module data changed: the package's digests no longer match.
    const std::string file = writePackage(sn, [](std::vector<uint8_t>& b) { b[b.size() - 10] ^= 0x5a; });
    LogCapture log;
    {
        DevUpgrade task(sn, DevUgTaskUpgrade, file);
        task.setFwDir(work.path().string());
        task.setUgProgressCallback(reports.callback(), nullptr);
        task.start();
    }
    EXPECT_EQ(reports.list(), (std::vector<Report>{{-3, DevUgErrFirmware}}));
    EXPECT_FALSE(camera->requestedUpgradeMode().has_value());
    EXPECT_FALSE(log.containsFragment("enter uvc patch upgrade"));
    EXPECT_FALSE(log.containsFragment("notify camera start"));
}

TEST_F(UpgradeTask, MtpTypeOnAFirstGenerationCameraTakesThePatchPath) {
    const std::string sn = plugCamera(0, 32);
    const std::string file = writePackage(sn);
    LogCapture log;
    {
        DevUpgrade task(sn, DevUgTaskUpgrade, file);
        task.setFwDir(work.path().string());
        task.setUpgradeType(DevUgTypeMtp);
        task.setUgProgressCallback(reports.callback(), nullptr);
        task.start();
    }
    EXPECT_TRUE(log.contains("upgrade type1 = 2"));
    EXPECT_TRUE(log.contains("upgrade type2 = 1"));
    EXPECT_TRUE(log.contains("enter uvc patch upgrade: " + sn));
    EXPECT_TRUE(log.contains("notify camera start"));
    // The camera was asked into its upgrade system over UVC.
    EXPECT_TRUE(log.contains("require device to upgrade: 0 0"));
    EXPECT_TRUE(log.contains("update upgrade system failed"));
    // This camera's main system has no updater behind its extension unit: the flow must fail, never report
    // success.
    const auto list = reports.list();
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.back().progress, -3);
    EXPECT_TRUE(std::none_of(list.begin(), list.end(), [](const Report& r) { return r.progress == 100; }));
    // Progress never falls back while running.
    int last = -1;
    for (const Report& r : list) {
        if (r.progress < 0) continue;
        EXPECT_GE(r.progress, last);
        last = r.progress;
    }
}

} // namespace
} // namespace korvel::test
