// Faults of a whole firmware upgrade over the extension unit, run through the exported task against simulated
// cameras that leave the bus at every reboot: a lossy video stream and failing extension-unit transfers still
// install the package byte for byte; a camera that stays away, loses power mid-transfer or hangs in its patch
// tool ends the task with -3 and keeps its previous image; a damaged package never reaches the camera. This
// program alone uses the process-wide registry; it is closed after the last test.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "korvel/Devices.h"
#include "korvel/base/clock.h"
#include "korvel/platform/platform.h"
#include "korvel/upgrade/ug_link.h"
#include "sim_support/device_rig.h"
#include "support/firmware_package.h"
#include "support/log_capture.h"
#include "upgrade_scene.h"

namespace korvel::test {
namespace {

using camsim::HelperXuFault;
using platform::kErrFailed;
using platform::kErrNotConnected;

constexpr uint8_t kSelUploadState = 1;
constexpr uint8_t kSelDownload = 4;
constexpr uint8_t kSelUploadPacket = 6;

class UpgradeFaultsSim : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A whole upgrade waits about a minute and a half of library time.
        Clock::setTimeScaleForTesting(0.02);
        sim = std::make_shared<camsim::SimPlatform>();
        platform::setPlatform(sim);
        Devices::get();
    }
    static void TearDownTestSuite() {
        Devices::get().close();
        platform::setPlatform(nullptr);
        sim.reset();
        Clock::setTimeScaleForTesting(1.0);
    }

    // Every scene gets a camera of its own serial number.
    std::unique_ptr<UpgradeScene> scene(size_t systemBytes = 40000) {
        auto s = std::make_unique<UpgradeScene>(sim, nextIndex++, systemBytes);
        EXPECT_TRUE(s->ready());
        return s;
    }

    static std::shared_ptr<camsim::SimPlatform> sim;
    static int nextIndex;
};

std::shared_ptr<camsim::SimPlatform> UpgradeFaultsSim::sim;
int UpgradeFaultsSim::nextIndex = 60;

TEST_F(UpgradeFaultsSim, LossyStreamAndFailingTransfersStillInstallThePackage) {
    // Images of many download packets, so that the stream loses some of them.
    constexpr size_t kLarge = 2u << 20;
    struct Case {
        const char* name;
        size_t systemBytes;
        double frameLoss;
        std::vector<HelperXuFault> xu;
    } cases[] = {
        {"5% of the video frames lost", kLarge, 0.05, {}},
        {"upload packets refused", 40000, 0, {{kSelUploadPacket, true, 5, kErrFailed, 3}}},
        {"upload packets meet a device that is not connected",
         40000,
         0,
         {{kSelUploadPacket, true, 5, kErrNotConnected, 3}}},
        {"download request refused, then a state read not connected",
         40000,
         0,
         {{kSelDownload, true, 1, kErrFailed, 0}, {kSelDownload, false, 1, kErrNotConnected, 0}}},
        // Six in a row make the host reopen the camera's video device in place, in the middle of an upload.
        {"upload state reads not connected six times in a row",
         40000,
         0,
         {{kSelUploadState, false, 6, kErrNotConnected, 0}}},
        // The second packet fault counts its passes once the first is used up: it lands in the main stage.
        {"all of it in both stages",
         kLarge,
         0.05,
         {{kSelUploadPacket, true, 4, kErrFailed, 2},
          {kSelUploadPacket, true, 4, kErrNotConnected, 16},
          {kSelUploadState, false, 6, kErrNotConnected, 3},
          {kSelDownload, false, 1, kErrFailed, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = scene(c.systemBytes);
        ASSERT_TRUE(s->ready());
        s->helper->frames().edit([&](camsim::FrameSender&, camsim::VideoStreamFaults& f) {
            f.loss = c.frameLoss;
            // Whatever the random losses, one packet in the middle goes missing once.
            if (c.frameLoss > 0) f.losePackets = {{3, 1}};
        });
        int planned = 0;
        for (const HelperXuFault& f : c.xu) {
            s->helper->failTransfers(f);
            planned += f.count;
        }
        const UpgradeOutcome out = s->run();
        expectInstalled(*s, out);
        // The faults did happen.
        EXPECT_EQ(s->helper->failedTransfers(), planned);
        if (c.frameLoss > 0) {
            EXPECT_GT(s->helper->frames().lostFrames(), 0);
        }
        // Into the updater, into its renewed upgrade system, into the new main system.
        EXPECT_TRUE(eventually([&] { return s->replug->reboots() == 3; }, std::chrono::seconds(30)));
    }
}

TEST_F(UpgradeFaultsSim, CameraThatNeverComesBackFromARebootEndsTheTask) {
    struct Case {
        const char* name;
        int reboot;
        bool installed; // the camera had installed the package before it went away
    } cases[] = {
        {"into its updater", 1, false},
        {"into its renewed upgrade system", 2, false},
        {"into its new main system", 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = scene();
        ASSERT_TRUE(s->ready());
        s->replug->stayAwayFrom(c.reboot);
        LogCapture log;
        const UpgradeOutcome out = s->run();
        // Bounded: 25 look-ups 2 s apart end the wait (the scene allows minutes of real time).
        ASSERT_TRUE(out.finished);
        EXPECT_EQ(s->replug->lost(), 1);
        EXPECT_EQ(log.count("try to get device for 25 time"), 1);
        EXPECT_FALSE(log.containsFragment("try to get device for 26 time"));
        EXPECT_TRUE(log.contains("get device failed"));
        EXPECT_TRUE(log.contains("upgrade failed"));
        if (c.installed) {
            // The flow cannot see the camera again, so it cannot call the upgrade a success.
            expectSaneProgress(out);
            EXPECT_EQ(out.count(100), 0);
            EXPECT_TRUE(out.endsWith(-3));
            EXPECT_TRUE(s->system->installedImage() == s->package);
        } else {
            expectFailedKeepingPrevious(*s, out);
        }
    }
}

TEST_F(UpgradeFaultsSim, PackageDamagedOnDiskNeverReachesTheCamera) {
    auto s = scene();
    ASSERT_TRUE(s->ready());
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
    } cases[] = {
        {"a byte of module data changed", [](std::vector<uint8_t>& b) { b[b.size() - 100] ^= 0x01; }},
        {"a byte of the package header changed", [](std::vector<uint8_t>& b) { b[40] ^= 0x80; }},
        {"the last packet cut off", [](std::vector<uint8_t>& b) { b.resize(b.size() - 700); }},
        {"an empty file", [](std::vector<uint8_t>& b) { b.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = s->package;
        c.damage(bytes);
        const std::string file = s->given.write(s->packageName, bytes);
        const UpgradeOutcome out = s->run(file);
        ASSERT_TRUE(out.finished);
        ASSERT_EQ(out.reports.size(), 1u);
        EXPECT_EQ(out.reports[0].progress, -3);
        EXPECT_EQ(out.reports[0].err, DevUgErrFirmware);
    }
    // The camera saw nothing of it: no upgrade mode request, no shell text, no upload, no upgrade command; it
    // still runs its image in its main system.
    EXPECT_FALSE(s->camera->requestedUpgradeMode().has_value());
    EXPECT_TRUE(s->system->shellTexts().empty());
    EXPECT_EQ(s->system->transFileStartCount(), 0);
    EXPECT_TRUE(s->system->packetSeqs().empty());
    EXPECT_TRUE(s->system->upCmds().empty());
    EXPECT_EQ(s->replug->reboots(), 0);
    EXPECT_EQ(s->system->mode(), camsim::CameraMode::MainSystem);
    EXPECT_TRUE(s->system->installedImage() == s->previous);
}

TEST_F(UpgradeFaultsSim, CameraThatLosesPowerMidTransferBootsItsPreviousImage) {
    // Uploads of a whole upgrade: 1 header skeleton and 2 patch list of the upgrade system, 3 and 4 the same
    // for the main image.
    struct Case {
        const char* name;
        size_t systemBytes;
        std::function<void(UpgradeScene&)> arm;
        const char* failure;
    } cases[] = {
        {"patch list of the upgrade system", 40000,
         [](UpgradeScene& s) { s.system->losePowerAtPacket(2, 2); }, "too many data transmission errors"},
        {"header skeleton of the main image", 40000,
         [](UpgradeScene& s) { s.system->losePowerAtPacket(3, 1); }, "too many data transmission errors"},
        {"patch list of the main image", 40000, [](UpgradeScene& s) { s.system->losePowerAtPacket(4, 2); },
         "too many data transmission errors"},
        {"current image in video frames", 2u << 20,
         [](UpgradeScene& s) { s.helper->losePowerAtStreamingRead(2); }, "download fwpkg failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = scene(c.systemBytes);
        ASSERT_TRUE(s->ready());
        c.arm(*s);
        LogCapture log;
        const UpgradeOutcome out = s->run();
        EXPECT_EQ(s->system->powerLosses(), 1);
        expectFailedKeepingPrevious(*s, out);
        EXPECT_TRUE(log.contains(c.failure));
        // Plugged in again, the camera runs its previous image and joins the registry.
        EXPECT_TRUE(eventually(
            [&] {
                return s->system->mode() == camsim::CameraMode::MainSystem &&
                       Devices::get().getDevBySn(s->sn) != nullptr;
            },
            std::chrono::seconds(30)));
        EXPECT_TRUE(s->system->installedImage() == s->previous);
    }
}

TEST_F(UpgradeFaultsSim, PatchThatKeepsRunningReachesTheRenameWhichRefusesTheImage) {
    struct Case {
        const char* name;
        int finished; // patches that finish before the one that hangs
        const char* failure;
    } cases[] = {
        {"patch of the upgrade system", 0, "update upgrade system failed"},
        {"patch of the main image", 1, "Update main system failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = scene();
        ASSERT_TRUE(s->ready());
        s->system->stallBspatchAfter(c.finished);
        LogCapture log;
        const UpgradeOutcome out = s->run();
        expectFailedKeepingPrevious(*s, out);
        // Sixty reads of "running", then on to the rename as after a finished patch; the camera refuses to
        // install an image its patch tool never finished.
        EXPECT_EQ(log.count("bspatch fw successfully"), c.finished);
        EXPECT_EQ(log.count("bspatch fw end successfully"), c.finished + 1);
        EXPECT_TRUE(log.contains("UG_UVC_UP_CMD_RENAME_FW failed"));
        EXPECT_TRUE(log.contains(c.failure));
        const std::vector<uint8_t> cmds = s->system->upCmds();
        EXPECT_EQ(std::count(cmds.begin(), cmds.end(), UG_UVC_UP_CMD_RENAME_FW), c.finished + 1);
        EXPECT_EQ(cmds.back(), UG_UVC_UP_CMD_RENAME_FW);
    }
}

} // namespace
} // namespace korvel::test
