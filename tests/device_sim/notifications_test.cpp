// Status messages, events and link notices from the simulated camera reaching the device's caches and the
// application's callbacks; the USB status poll with its callback and event query.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "sim_support/device_rig.h"
#include "sim/event_query.h"
#include "sim/status_report.h"
#include "support/log_capture.h"

namespace korvel::test {
namespace {

// Records what the application's callbacks receive (they run on the device's loop thread).
class Recorder {
public:
    // Both callbacks are registered with this recorder as user pointer, and the event callback
    // checks it. Each takes the mutex because it runs on the loop thread while the test thread
    // reads the vectors.
    void attach(Device& device) {
        device.setDevEventNotifyCallbackFunc(
            [this](void* user, int code, const void* data) {
                EXPECT_EQ(user, this);
                std::lock_guard<std::mutex> lock(mutex_);
                codes_.push_back(code);
                // Code 1009 carries one byte of warning data and 2006 a DevNewFileInfo; both are
                // copied while the callback runs so the test can read them later under the lock.
                if (code == 1009 && data) warningData_ = *static_cast<const uint8_t*>(data);
                if (code == 2006 && data) newFile_ = *static_cast<const DevNewFileInfo*>(data);
            },
            this);
        device.setDevStatusCallbackFunc(
            [this](void*, const void* status) {
                std::lock_guard<std::mutex> lock(mutex_);
                statuses_.push_back(*static_cast<const CameraStatus*>(status));
            },
            this);
    }
    // Returns a copy taken under the lock, so the caller can inspect it while callbacks keep
    // appending.
    std::vector<int> codes() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return codes_;
    }
    bool seen(int code) const {
        const auto c = codes();
        return std::find(c.begin(), c.end(), code) != c.end();
    }
    std::vector<CameraStatus> statuses() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return statuses_;
    }
    uint8_t warningData() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return warningData_;
    }
    DevNewFileInfo newFile() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return newFile_;
    }
    // Only the two vectors are emptied; warningData_ and newFile_ keep their last values.
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        codes_.clear();
        statuses_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<int> codes_;
    std::vector<CameraStatus> statuses_;
    uint8_t warningData_ = 0;
    DevNewFileInfo newFile_;
};

// An ungated notice the camera sends after the messages under test: once it arrived, they were handled.
void sendMarker(camsim::Camera& camera) {
    // Event 5 is recorded as code 1000, which markerSeen looks for. GatedAndUngatedEvents shows it
    // still gets through with the status callback disabled, so the marker works with the gate open
    // or closed.
    camera.sendEvent(5, {1, 0, 0, 0});
}
bool markerSeen(const Recorder& r) {
    return r.seen(1000);
}

// Runs each test on both the network and the MTP link against a product type 3 camera.
class NetworkNotifications : public ::testing::TestWithParam<SimLink> {
protected:
    void SetUp() override {
        rig = std::make_unique<DeviceRig>(GetParam(), camsim::makeCameraConfig(3, 11));
        ASSERT_TRUE(rig->openAndStart());
        recorder.attach(*rig->device);
        // Opens the gate that lets status changes and most events reach the recorder;
        // GatedAndUngatedEvents closes it to show what is filtered.
        rig->device->enableDevStatusCallback(true);
    }
    std::unique_ptr<DeviceRig> rig;
    Recorder recorder;
};

TEST_P(NetworkNotifications, StatusChangesArriveInOrder) {
    camsim::StatusReport report;
    report.switches[0] = report.switches[1] = true; // byte 30: 0x00 -> 0x03
    report.wifiMode = 2;
    report.apIp = {192, 168, 88, 1};
    report.apMac = {0xde, 0xad, 0xbe, 0xef, 0x00, 0x01};
    report.recordStatus = 1;
    report.recordDuration = 12;
    report.kcpConnections = 2;
    ASSERT_TRUE(rig->camera->sendStatus(camsim::encodeStatusReport(report)));
    // A status change raises code 0 and then code 1. The test waits for both before comparing, so
    // their order is checked as well.
    ASSERT_TRUE(eventually([&] { return recorder.codes().size() >= 2; }));
    EXPECT_EQ(recorder.codes(), (std::vector<int>{0, 1}));

    Device& dev = *rig->device;
    EXPECT_EQ(dev.cameraStatus().data[0], 60);
    EXPECT_EQ(dev.cameraStatus().data[30], 0x03);
    EXPECT_GT(dev.devCameraUpdateTime(), 0);
    // wifiMode 2 reads back as "ap". The AP address and MAC come back as dotted decimal and as
    // colon-separated lowercase hex.
    EXPECT_EQ(dev.devWifiMode(), "ap");
    EXPECT_EQ(dev.devWirelessIp(), "192.168.88.1");
    EXPECT_EQ(dev.devWifiMac(), "de:ad:be:ef:00:01");
    EXPECT_EQ(dev.devRecordStatus(), 1);
    EXPECT_EQ(dev.devRecordDuration(), 12u);
    EXPECT_EQ(dev.devKcpConnectedCount(), 2);
    // Reading the status: the cache on the network link; on the MTP link one message of the channel, and
    // with none waiting the caller's record stays as it was.
    CameraStatus polled{};
    LogCapture log;
    EXPECT_EQ(dev.cameraGetCameraStatusU(polled), 0);
    if (GetParam() == SimLink::Net) {
        EXPECT_EQ(polled.data[30], 0x03);
    } else {
        EXPECT_EQ(polled.data[30], 0x00);
        EXPECT_TRUE(log.contains("failed to get camera status", 200));
    }
}

TEST_P(NetworkNotifications, GatedAndUngatedEvents) {
    // With the gate open, warning 8 arrives as code 1009 carrying its byte 0x5A, ahead of the
    // marker's 1000.
    rig->camera->sendWarning(8, {0x5A});
    sendMarker(*rig->camera);
    ASSERT_TRUE(eventually([&] { return markerSeen(recorder); }));
    EXPECT_EQ(recorder.codes(), (std::vector<int>{1009, 1000}));
    EXPECT_EQ(recorder.warningData(), 0x5A);

    recorder.clear();
    rig->device->enableDevStatusCallback(false);
    // With the gate closed, the warning, the error and event 14 are dropped. Only the new-file
    // notice (code 2006) and the marker reach the recorder.
    rig->camera->sendWarning(8);
    rig->camera->sendError(4);
    rig->camera->sendEvent(14);
    // The value 3 and the name "clip.mp4" are read back below from the DevNewFileInfo copied by
    // the recorder.
    rig->camera->sendNewFile({0, 0, 3, true, false, "clip.mp4"});
    sendMarker(*rig->camera);
    ASSERT_TRUE(eventually([&] { return markerSeen(recorder); }));
    EXPECT_EQ(recorder.codes(), (std::vector<int>{2006, 1000}))
        << "only the new file and event 5 pass a closed gate";
    EXPECT_EQ(recorder.newFile().fileName, "clip.mp4");
    EXPECT_EQ(recorder.newFile().value, 3u);
}

TEST_P(NetworkNotifications, PositionChangedFlagStaysUntilCleared) {
    // The flag starts false, is set by the camera's position-changed notice and stays set until
    // the application clears it.
    EXPECT_FALSE(rig->device->getDevPosChangedFlag());
    rig->camera->sendPositionChanged();
    ASSERT_TRUE(eventually([&] { return rig->device->getDevPosChangedFlag(); }));
    rig->device->setDevPosChangedFlag(false);
    EXPECT_FALSE(rig->device->getDevPosChangedFlag());
}

TEST_P(NetworkNotifications, MalformedStatusChangesNothing) {
    camsim::StatusReport report;
    // switches[2] sets bit 2 of status byte 30, giving 0x04, just as switches[0] and [1] gave 0x03
    // in StatusChangesArriveInOrder.
    report.switches[2] = true;
    rig->camera->sendStatus(camsim::encodeStatusReport(report));
    // A known byte and update time are recorded first, so the test can show the broken message
    // changes neither.
    ASSERT_TRUE(eventually([&] { return rig->device->cameraStatus().data[30] == 0x04; }));
    const int64_t stamp = rig->device->devCameraUpdateTime();
    LogCapture log;
    rig->camera->sendStatus({0x12, 0x06, 0x0A, 0x04, 0x08}); // a nested message cut short
    // The marker follows the broken message. Once the marker is seen, the broken one has been
    // handled, and the log and cache checks can run.
    sendMarker(*rig->camera);
    ASSERT_TRUE(eventually([&] { return markerSeen(recorder); }));
    EXPECT_TRUE(log.contains("parse message failed", 100));
    EXPECT_EQ(rig->device->cameraStatus().data[30], 0x04);
    EXPECT_EQ(rig->device->devCameraUpdateTime(), stamp);
}

INSTANTIATE_TEST_SUITE_P(Links, NetworkNotifications, ::testing::Values(SimLink::Net, SimLink::Mtp),
                         [](const ::testing::TestParamInfo<SimLink>& info) { return linkName(info.param); });

// A disconnect notice pushes the loop's heartbeat ticks to at least 10000, and a heartbeat reply
// brings them back below it.
TEST(NetworkLinkNotices, DisconnectSetsTheHeartbeatTicks) {
    DeviceRig rig(SimLink::Net, camsim::makeCameraConfig(3, 12));
    ASSERT_TRUE(rig.openAndStart());
    LogCapture log;
    rig.camera->sendNetDisconnect();
    ASSERT_TRUE(eventually([&] { return rig.d().conn->loop().heartbeatTicks() >= 10000; }));
    // The logged serial BS300000000012 is the one derived from makeCameraConfig(3, 12) on the
    // network link.
    EXPECT_TRUE(log.contains("net device disconnect: BS300000000012", 300));
    rig.camera->sendHeartbeatReply();
    EXPECT_TRUE(eventually([&] { return rig.d().conn->loop().heartbeatTicks() < 10000; }));
}

// On USB the change is made in the camera's status block and reaches the device through the status
// poll. The poll hands the whole block to the status callback and also raises codes 0 and 1.
TEST(UsbStatusPoll, CallsTheStatusCallbackAndNotifiesChanges) {
    DeviceRig rig(SimLink::Usb, camsim::makeCameraConfig(3, 13));
    ASSERT_TRUE(rig.openAndStart());
    Recorder recorder;
    recorder.attach(*rig.device);
    // The block is edited before the gate is opened; the first status the recorder sees must
    // already carry byte 30 = 0x03.
    rig.camera->editStatusBlock([](camsim::StatusBlock& b) { b[30] = 0x03; });
    rig.device->enableDevStatusCallback(true);
    ASSERT_TRUE(eventually([&] { return !recorder.statuses().empty(); }));
    EXPECT_EQ(recorder.statuses().front().data[30], 0x03);
    EXPECT_EQ(rig.device->cameraStatus().data[30], 0x03);
    ASSERT_TRUE(eventually([&] { return recorder.codes().size() >= 2; }));
    EXPECT_EQ(recorder.codes(), (std::vector<int>{0, 1}));
}

TEST(UsbStatusPoll, HeldEventsAreFetchedWithTheEventQuery) {
    DeviceRig rig(SimLink::Usb, camsim::makeCameraConfig(3, 14));
    ASSERT_TRUE(rig.openAndStart());
    Recorder recorder;
    recorder.attach(*rig.device);
    rig.device->enableDevStatusCallback(true);
    // The held events are not pushed by the camera; the poll's event query fetches them. Warning 8
    // becomes 1009 with byte 0x77 and error 4 becomes 9. A held count of 0 shows both were taken.
    rig.camera->holdEvent({camsim::EventKind::Warning, 8, {0x77}});
    rig.camera->holdEvent({camsim::EventKind::Error, 4, {}});
    ASSERT_TRUE(eventually([&] { return recorder.seen(9); }));
    EXPECT_EQ(recorder.codes(), (std::vector<int>{1009, 9}));
    EXPECT_EQ(recorder.warningData(), 0x77);
    EXPECT_EQ(rig.camera->heldEventCount(), 0u);
}

TEST(UsbStatusPoll, ClosedGateSkipsTheStatusCallback) {
    // Here the product type is 0 and the gate is never opened. The poll still refreshes byte 26 in
    // the cache, yet no status and no code reach the recorder.
    DeviceRig rig(SimLink::Usb, camsim::makeCameraConfig(0, 15));
    ASSERT_TRUE(rig.openAndStart());
    Recorder recorder;
    recorder.attach(*rig.device);
    rig.camera->editStatusBlock([](camsim::StatusBlock& b) { b[26] = 0x11; });
    ASSERT_TRUE(eventually([&] { return rig.device->cameraStatus().data[26] == 0x11; }));
    EXPECT_TRUE(recorder.statuses().empty());
    EXPECT_TRUE(recorder.codes().empty()) << "the notifier is for product type 3 only";
}

} // namespace
} // namespace korvel::test
