// Downloads as an upgrade task makes them: through the task's context, on the camera it holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "download_rig.h"
#include "korvel/upgrade/dev_upgrade_private.h"
#include "sim_support/device_rig.h"
#include "support/log_capture.h"

namespace korvel::test {
namespace {

class TaskDownload : public ::testing::Test {
protected:
    // The order matters. The rig comes first, then the sender attached to its camera and serving
    // dir, then the file, and only then the task context, whose capture object comes from the
    // simulated backend.
    void SetUp() override {
        rig = openedUsbRig();
        ASSERT_TRUE(rig);
        sender = std::make_unique<SenderAttachment>(rig->camera, dir.path());
        std::filesystem::create_directories(dir.path() / "app/updater");
        std::ofstream(dir.path() / "app/updater/ug", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // The context is made once the simulated backend is in place: its capture object comes from it.
        task = std::make_unique<DevUpgradePrivate>(nullptr, [](const std::string&) { return nullptr; });
        // Every progress value the task reports is appended to reports.
        task->setProgressCallback([this](void*, int p, DevUgErrType) { reports.push_back(p); }, nullptr);
    }
    // Members are released in reverse order of creation, so the task goes before the sender and
    // before the rig whose device it borrows.
    void TearDown() override {
        task.reset();
        sender.reset();
        rig.reset();
    }
    void holdCamera() {
        // The shared_ptr has a no-op deleter. The rig keeps ownership of the device, and the task
        // only borrows it.
        task->holdDevice(std::shared_ptr<Device>(rig->device.get(), [](Device*) {}));
    }

    TempDir dir;
    const std::vector<uint8_t> bytes = patternBytes(0x40000 + 3, 8);
    std::unique_ptr<DeviceRig> rig;
    std::unique_ptr<SenderAttachment> sender;
    std::unique_ptr<DevUpgradePrivate> task;
    std::vector<int> reports;
};

TEST_F(TaskDownload, UpgradeTaskStepsTheProgressTwice) {
    holdCamera();
    // Starting from 40, the two steps report 41 and 42, one percent each.
    task->progress = 40;
    const auto out = dir.path() / "ug.bin";
    ASSERT_TRUE(
        task->downloadFile("/app/updater/ug", out.string(), static_cast<uint32_t>(bytes.size()), false));
    EXPECT_EQ(readFile(out), bytes);
    EXPECT_EQ(reports, (std::vector<int>{41, 42}));
}

TEST_F(TaskDownload, LogTaskLeavesTheProgressAlone) {
    holdCamera();
    // A log task with length 0 downloads the whole file but reports no progress at all.
    task->taskType = DevUgTaskLog;
    const auto out = dir.path() / "log.tar.gz";
    ASSERT_TRUE(task->downloadFile("/app/updater/ug", out.string(), 0, false));
    EXPECT_EQ(readFile(out), bytes);
    EXPECT_TRUE(reports.empty());
}

TEST_F(TaskDownload, StreamProbeOpensAndStops) {
    holdCamera();
    EXPECT_TRUE(task->streamActivate());
    task->frames.stopCapture();
}

// holdCamera is not called here. Both calls must fail with "device cannot be null", and no
// transfer on selector 4 may reach the camera.
TEST_F(TaskDownload, WithoutACameraNothingIsAsked) {
    LogCapture log;
    EXPECT_FALSE(task->downloadFile("/app/updater/ug", (dir.path() / "ug.bin").string(), 10, false));
    EXPECT_FALSE(task->streamActivate());
    EXPECT_EQ(log.count("device cannot be null"), 2);
    EXPECT_TRUE(rig->camera->xuTransfers().empty() ||
                std::none_of(rig->camera->xuTransfers().begin(), rig->camera->xuTransfers().end(),
                             [](const auto& t) { return t.selector == 4; }));
}

} // namespace
} // namespace korvel::test
