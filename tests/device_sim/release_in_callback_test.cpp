// An application may drop its last reference to a device from inside one of the device's callbacks, which run
// on the device's own loop thread. The loop cannot join itself: it must end on its own, releasing the
// device after the callback returns, without ending the process.
#include <gtest/gtest.h>

#include <memory>

#include "korvel/protocol/loop_thread.h"
#include "sim_support/device_rig.h"
#include "support/log_capture.h"

namespace korvel::test {
namespace {

enum class Trigger { StatusCallback, EventCallback, CallbackGetter };

struct ReleaseCase {
    const char* name;
    SimLink link;
    Trigger trigger;
};
std::ostream& operator<<(std::ostream& out, const ReleaseCase& c) {
    return out << c.name;
}

class ReleaseInCallbackTest : public ::testing::TestWithParam<ReleaseCase> {};

TEST_P(ReleaseInCallbackTest, LoopEndsOnItsOwnAndReleasesTheDevice) {
    const ReleaseCase& c = GetParam();
    std::unique_ptr<DeviceRig> rig = startedRig(c.link, 3);
    ASSERT_TRUE(rig);
    const int threadsBefore = LoopThread::liveThreads();
    std::shared_ptr<Device> last(rig->device.release());
    std::atomic<bool> released{false};
    auto release = [&] {
        if (!last) return;
        last.reset();
        released = true;
    };
    LogCapture log;

    switch (c.trigger) {
    case Trigger::StatusCallback:
        last->setDevStatusCallbackFunc([&](void*, const void*) { release(); }, nullptr);
        last->enableDevStatusCallback(true);
        break;
    case Trigger::EventCallback:
        last->setDevEventNotifyCallbackFunc([&](void*, int, const void*) { release(); }, nullptr);
        last->enableDevStatusCallback(true);
        rig->camera->sendEvent(5, {1, 0, 0, 0});
        break;
    case Trigger::CallbackGetter: {
        Engine& engine = DeviceInternals::of(*last)->conn->engine();
        DevMsg msg = engine.message(5, 6, 7); // the serial number
        ASSERT_EQ(engine.sendMsgAsyncCallback(
                      &msg, [&](void*, const void*) { release(); }, nullptr, nullptr),
                  0);
        break;
    }
    }

    ASSERT_TRUE(eventually([&] { return released.load(); }, std::chrono::seconds(5)));
    EXPECT_TRUE(eventually([&] { return LoopThread::liveThreads() == threadsBefore - 1; }));
    EXPECT_TRUE(log.containsFragment("exit thread for device: "));
    EXPECT_TRUE(log.containsFragment("delete device p successfully: "));
}

INSTANTIATE_TEST_SUITE_P(
    Callbacks, ReleaseInCallbackTest,
    ::testing::Values(ReleaseCase{"UsbStatusPoll", SimLink::Usb, Trigger::StatusCallback},
                      ReleaseCase{"NetworkEvent", SimLink::Net, Trigger::EventCallback},
                      ReleaseCase{"NetworkCallbackGetter", SimLink::Net, Trigger::CallbackGetter},
                      ReleaseCase{"UsbCallbackGetter", SimLink::Usb, Trigger::CallbackGetter}),
    [](const ::testing::TestParamInfo<ReleaseCase>& info) { return info.param.name; });

} // namespace
} // namespace korvel::test
