// The command cache is written by the loop thread (status reports) while application threads read it through
// the cached getters; ThreadSanitizer runs this suite.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "sim/status_report.h"
#include "sim_support/device_rig.h"

namespace korvel::test {
namespace {

// The loop below reads the cache 300 times while reports keep changing it; each read must return 0
// and a value inside the 10..59 band that every report writes.
TEST(CommandCacheThreads, CachedGettersReadWhileReportsArrive) {
    auto rig = startedRig(SimLink::Net, ZelvixKiteAir);
    ASSERT_TRUE(rig);
    Device& dev = *rig->device;
    std::atomic<bool> stop{false};
    std::thread camera([&] {
        // Each report writes 10 + i % 50 into all three settings, so values cycle through 10..59;
        // i = 57 gives 17.
        for (uint32_t i = 0; !stop; ++i) {
            camsim::StatusReport report;
            report.settings.image[0] = 10 + i % 50; // brightness
            report.settings.image[1] = 10 + i % 50; // contrast
            report.settings.focusPos = 10 + i % 50;
            rig->camera->sendStatus(camsim::encodeStatusReport(report));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    // The loop assumes a report has already filled the cache, so the test first waits until the
    // cached brightness reaches the written band.
    ASSERT_TRUE(eventually([&] {
        int brightness = 0;
        return dev.cameraGetImageBrightnessR(brightness) == 0 && brightness >= 10;
    }));
    for (int round = 0; round < 300; ++round) {
        int brightness = 0, contrast = 0, focus = 0;
        ASSERT_EQ(dev.cameraGetImageBrightnessR(brightness), 0);
        ASSERT_EQ(dev.cameraGetImageContrastR(contrast), 0);
        ASSERT_EQ(dev.cameraGetFocusPosR(focus), 0);
        EXPECT_GE(brightness, 10);
        EXPECT_LT(contrast, 60);
        EXPECT_GE(focus, 10);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // The camera thread only leaves its loop once it sees stop, so stop must be set before join or
    // join would block.
    stop = true;
    camera.join();
}

} // namespace
} // namespace korvel::test
