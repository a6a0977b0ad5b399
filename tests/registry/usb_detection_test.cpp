// The video and portable passes against cameras played by a fake starter.
#include <gtest/gtest.h>

#include "fake_starter.h"
#include "korvel/log/log.h"
#include "korvel/registry/device_list.h"
#include "korvel/registry/device_notifier.h"
#include "korvel/registry/usb_detection.h"
#include "registry_waits.h"
#include "support/log_capture.h"

using namespace korvel;
using namespace korvel::registry_test;
using korvel::test::LogCapture;

namespace {

// Two video cameras with different product ids of the same vendor, and one portable path. The Rig
// plays each under its own serial number and name.
const UsbCandidate kCamA{L"ZELVIX A", L"\\\\?\\USB#VID_3564&PID_FEF6&MI_00#A"};
const UsbCandidate kCamB{L"ZELVIX B", L"\\\\?\\USB#VID_3564&PID_FEF0&MI_00#B"};
const UsbCandidate kMtpC{L"ZELVIX C", L"\\\\?\\usb#vid_3564&pid_fef6#C"};

// One notifier call: the serial number and whether the camera arrived or left.
struct Notice {
    std::string sn;
    bool arrived;
    bool operator==(const Notice&) const = default;
};

// Members are built in order, so usb is constructed after the list, notifier and starter it refers
// to. Notices are gathered under the rig's mutex and drained by takeNotices.
struct Rig {
    Rig() {
        starter.play(kCamA.devicePath, {"SNA", "cam-a"});
        starter.play(kCamB.devicePath, {"SNB", "cam-b"});
        starter.play(kMtpC.devicePath, {"SNC", "cam-c"});
        notifier.setCallback(
            [this](std::string sn, bool arrived, void* user) {
                // The user pointer given to setCallback must come back unchanged with every
                // notice.
                EXPECT_EQ(user, this);
                std::lock_guard<std::mutex> lock(mutex);
                notices.push_back({std::move(sn), arrived});
            },
            this);
    }
    std::vector<Notice> takeNotices() {
        std::lock_guard<std::mutex> lock(mutex);
        // std::exchange returns what was gathered and leaves the list empty, so each check sees
        // only the notices since the previous one.
        return std::exchange(notices, {});
    }

    ScaledTime time;
    FakeStarter starter;
    DeviceList devices;
    DeviceNotifier notifier;
    UsbDetection usb{devices, notifier, starter};
    std::mutex mutex;
    std::vector<Notice> notices;
};

} // namespace

TEST(UsbDetection, NewCameraIsOpenedPolledStartedListedAndAnnounced) {
    Rig rig;
    LogCapture log;
    rig.usb.videoPass({kCamA});
    ASSERT_EQ(rig.devices.size(), 1u);
    const auto device = rig.devices.bySn("SNA");
    ASSERT_TRUE(device);
    EXPECT_EQ(device->devMode(), Device::DevModeUvc);
    EXPECT_EQ(device->videoFriendlyName(), L"ZELVIX A");
    EXPECT_EQ(rig.takeNotices(), (std::vector<Notice>{{"SNA", true}}));
    const std::string path = "\\\\?\\USB#VID_3564&PID_FEF6&MI_00#A";
    // A new camera goes through open, one status poll and start-up, in that order, before it is
    // listed.
    EXPECT_EQ(rig.starter.events.all(),
              (std::vector<std::string>{"open " + path, "poll " + path, "start " + path}));
    EXPECT_TRUE(log.contains("try to add uvc device: " + path, kLogDebug));
    EXPECT_TRUE(log.contains("add uvc device: SNA", kLogDebug));

    // Listed already: the next pass leaves it alone.
    rig.usb.videoPass({kCamA});
    EXPECT_EQ(rig.starter.events.count("open " + path), 1);
    EXPECT_TRUE(rig.takeNotices().empty());
}

TEST(UsbDetection, CameraAnsweringOnTheFifthStatusReadIsRegistered) {
    Rig rig;
    // With four failed status reads before success, the pass keeps polling in the same attempt and
    // registers the camera on the fifth read.
    rig.starter.play(kCamA.devicePath, {"SNA", "cam-a", 0, 4});
    LogCapture log;
    rig.usb.videoPass({kCamA});
    EXPECT_EQ(rig.devices.size(), 1u);
    EXPECT_EQ(rig.starter.events.count("poll \\\\?\\USB#VID_3564&PID_FEF6&MI_00#A"), 5);
    EXPECT_FALSE(log.containsFragment("dev connected failed"));
}

TEST(UsbDetection, FailedStepsDropTheCameraUntilTheNextPass) {
    struct Case {
        const char* what;
        FakeCamera camera;
        const char* logLine;
        int level;
        int polls;
    };
    const std::string path = "\\\\?\\USB#VID_3564&PID_FEF6&MI_00#A";
    // Each case fails at a different step, and the poll count shows how far it got: none when open
    // fails, five reads when status never answers, one when start-up fails.
    const Case cases[] = {
        {"link does not open", {"SNA", "a", -1, 0, true}, "add new device failed", kLogError, 0},
        {"status never answered",
         {"SNA", "a", 0, kNeverAnswers, true},
         "dev connected failed",
         kLogWarning,
         5},
        {"start-up fails",
         {"SNA", "a", 0, 0, false},
         "uvc device init failed: \\\\?\\USB#VID_3564&PID_FEF6&MI_00#A",
         kLogError,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.starter.play(kCamA.devicePath, c.camera);
        LogCapture log;
        rig.usb.videoPass({kCamA});
        EXPECT_EQ(rig.devices.size(), 0u);
        EXPECT_TRUE(log.contains(c.logLine, c.level));
        EXPECT_EQ(rig.starter.events.count("poll " + path), c.polls);
        EXPECT_TRUE(rig.takeNotices().empty());
        // Retried from scratch on the next pass; this time the camera behaves.
        rig.starter.play(kCamA.devicePath, {"SNA", "a"});
        rig.usb.videoPass({kCamA});
        EXPECT_EQ(rig.starter.events.count("open " + path), 2);
        EXPECT_EQ(rig.devices.size(), 1u);
        EXPECT_EQ(rig.takeNotices(), (std::vector<Notice>{{"SNA", true}}));
    }
}

TEST(UsbDetection, UnlistedCameraIsClosedRemovedAndAnnouncedOnce) {
    Rig rig;
    rig.usb.videoPass({kCamA, kCamB});
    rig.takeNotices();
    const auto held = rig.devices.bySn("SNA");
    LogCapture log;
    // Leaving kCamA out of the list is what removes it, while kCamB, still listed, is untouched.
    rig.usb.videoPass({kCamB});
    EXPECT_EQ(rig.takeNotices(), (std::vector<Notice>{{"SNA", false}}));
    EXPECT_TRUE(log.contains("remove uvc device: SNA", kLogDebug));
    EXPECT_EQ(rig.starter.events.count("close \\\\?\\USB#VID_3564&PID_FEF6&MI_00#A"), 1);
    EXPECT_EQ(rig.devices.size(), 1u);
    EXPECT_FALSE(rig.devices.bySn("SNA"));
    // The application's reference stays valid.
    EXPECT_EQ(held->devSn(), "SNA");
    // A pass with the same list finds nothing more to remove or announce.
    rig.usb.videoPass({kCamB});
    EXPECT_TRUE(rig.takeNotices().empty());
}

TEST(UsbDetection, EachPassRemovesOnlyItsOwnKind) {
    Rig rig;
    rig.usb.videoPass({kCamA});
    rig.usb.portablePass({kMtpC});
    rig.takeNotices();
    const auto mtp = rig.devices.bySn("SNC");
    ASSERT_TRUE(mtp);
    EXPECT_EQ(mtp->devMode(), Device::DevModeMtp);

    // An empty video list removes only the video camera, and the portable one keeps its status
    // gate open.
    rig.usb.videoPass({});
    EXPECT_EQ(rig.takeNotices(), (std::vector<Notice>{{"SNA", false}}));
    EXPECT_TRUE(DeviceInternals::of(*mtp)->state.gateOpen());

    LogCapture log;
    rig.usb.portablePass({});
    EXPECT_EQ(rig.takeNotices(), (std::vector<Notice>{{"SNC", false}}));
    EXPECT_TRUE(log.contains("remove mtp device: SNC", kLogDebug));
    // A portable camera's status callback is switched off as it leaves.
    EXPECT_FALSE(DeviceInternals::of(*mtp)->state.gateOpen());
    EXPECT_EQ(rig.devices.size(), 0u);
}

TEST(UsbDetection, PathListedUnderAnyKindIsNotAddedAgain) {
    Rig rig;
    rig.usb.videoPass({kCamA});
    // Offered to the portable pass, the same path is already listed from the video pass, so it is
    // not opened again.
    rig.usb.portablePass({kCamA});
    EXPECT_EQ(rig.devices.size(), 1u);
    EXPECT_EQ(rig.starter.events.count("open \\\\?\\USB#VID_3564&PID_FEF6&MI_00#A"), 1);
}

TEST(UsbDetection, CameraUnderUpgradeComesAndGoesSilentlyAndStartsPaused) {
    Rig rig;
    // Only SNA is under upgrade, so SNB is announced as usual and only SNA gets a pause call.
    rig.notifier.setUpgradeSn("SNA");
    LogCapture log;
    rig.usb.videoPass({kCamA, kCamB});
    EXPECT_EQ(rig.takeNotices(), (std::vector<Notice>{{"SNB", true}}));
    EXPECT_TRUE(log.contains("add uvc device during upgrade: SNA", kLogDebug));
    EXPECT_EQ(rig.starter.events.count("pause \\\\?\\USB#VID_3564&PID_FEF6&MI_00#A"), 1);
    EXPECT_EQ(rig.starter.events.count("pause \\\\?\\USB#VID_3564&PID_FEF0&MI_00#B"), 0);
    EXPECT_EQ(rig.devices.size(), 2u);

    rig.usb.videoPass({kCamB});
    EXPECT_TRUE(rig.takeNotices().empty());
    EXPECT_TRUE(log.contains("remove uvc device during upgrade: SNA", kLogDebug));

    // SNC is not the upgrading serial number, so its arrival is announced even while SNA's upgrade
    // is set. After clearing, its removal is announced too.
    rig.usb.portablePass({kMtpC});
    rig.notifier.setUpgradeSn("");
    rig.usb.portablePass({});
    EXPECT_EQ(rig.takeNotices(), (std::vector<Notice>{{"SNC", true}, {"SNC", false}}));
}

TEST(UsbDetection, RemovedCameraIsClosedOutsideTheListLock) {
    Rig rig;
    rig.usb.videoPass({kCamA});
    // A status callback on the closing device's loop thread may be looking a camera up.
    ElsewhereProbe probe;
    bool lookupDone = false;
    // The lookup runs on a probe thread while close is still running. Finishing within the
    // time-out shows the list is not locked against it at that point.
    rig.starter.onClose = [&](Device&) { lookupDone = probe.finishes([&] { rig.devices.bySn("SNA"); }); };
    rig.usb.videoPass({});
    EXPECT_EQ(rig.starter.events.count("close \\\\?\\USB#VID_3564&PID_FEF6&MI_00#A"), 1);
    EXPECT_TRUE(lookupDone);
}

TEST(UsbDetection, ArrivalNoticeRunsWithoutTheListLock) {
    Rig rig;
    uint64_t seen = 0;
    // The callback reads the list size. Seeing 1 shows the camera is listed before the notice runs
    // and that the callback can query the list.
    rig.notifier.setCallback([&](std::string, bool, void*) { seen = rig.devices.size(); }, nullptr);
    rig.usb.videoPass({kCamA});
    EXPECT_EQ(seen, 1u);
}

TEST(UsbDetection, NoCallbackMeansNoNotice) {
    Rig rig;
    // A null callback replaces the Rig's own, so neither the arrival pass nor the removal pass
    // records anything.
    rig.notifier.setCallback(nullptr, nullptr);
    rig.usb.videoPass({kCamA});
    rig.usb.videoPass({});
    EXPECT_TRUE(rig.takeNotices().empty());
}
