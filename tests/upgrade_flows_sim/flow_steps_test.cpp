// Steps of the upgrade flows against a simulated camera: waiting for the camera to leave, and the name the
// log archive gets.
#include <gtest/gtest.h>

#include "korvel/base/clock.h"
#include "korvel/upgrade/dev_upgrade_private.h"
#include "korvel/upgrade/upgrade_flows.h"
#include "sim_support/device_rig.h"
#include "support/log_capture.h"

namespace korvel::test {
namespace {

TEST(FlowSteps, CameraThatKeepsAnsweringFailsTheWaitAfterItsLimit) {
    auto rig = startedRig(SimLink::Usb, 0);
    ASSERT_TRUE(rig);
    Clock::setTimeScaleForTesting(0.002);
    DevUpgradePrivate task(nullptr, [](const std::string&) { return nullptr; });
    task.holdDevice(std::shared_ptr<Device>(rig->device.get(), [](Device*) {}));
    std::vector<int> reports;
    task.setProgressCallback([&](void*, int p, DevUgErrType) { reports.push_back(p); }, nullptr);
    task.progress = 51;
    LogCapture log;
    // The simulated main system answers its upgrade program's version: it never leaves.
    EXPECT_FALSE(waitCameraLeave(task, 40, 2000));
    EXPECT_EQ(reports.size(), 40u);
    EXPECT_EQ(task.progress, 91);
    EXPECT_TRUE(log.contains("wait for device leaving timeout"));
    Clock::setTimeScaleForTesting(1.0);
}

TEST(FlowSteps, LogArchiveNames) {
    struct Case {
        int product;
        const char* word;
    } cases[] = {{0, "wren"},   {1, "wren4k"}, {2, "wren2"},    {3, "zelvix"}, {4, "lark"},
                 {5, "lark4k"}, {6, "ox"},     {7, "link_box"}, {8, "zelvix"}, {-1, "zelvix"}};
    for (const Case& c : cases)
        EXPECT_EQ(logArchiveName(c.product, "CS1", "2026-12-13 05-04-00"),
                  std::string(c.word) + "_2026-12-13 05-04-00_CS1.tar.gz")
            << c.product;
}

} // namespace
} // namespace korvel::test
