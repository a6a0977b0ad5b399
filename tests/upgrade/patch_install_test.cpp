// The end of a patch installation against a scripted updater: the patch command and its state polls, the
// clean-up commands, the rename that installs the image, and the wait for the reboot out of the updater.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "korvel/base/clock.h"
#include "korvel/upgrade/dev_upgrade_private.h"
#include "korvel/upgrade/ug_link.h"
#include "korvel/upgrade/upgrade_flows.h"
#include "support/log_capture.h"

using namespace korvel;
using korvel::test::LogCapture;

namespace {

// An updater that answers the bspatch state from a script (its last value repeats) and leaves its updater
// after `updaterReads` reads of the identification text.
class ScriptedUpdater : public UgLink {
public:
    std::vector<uint8_t> bspatchStates{kUgCmdDone};
    int updaterReads = 1;
    int renameResult = 0;

    std::vector<UgBlock> commands;
    std::vector<std::string> syscalls;
    int stateReads = 0;
    int magicReads = 0;

    int transFileStart(const UgBlock&) override { return 0; }
    int transFileTransStateGet(UgBlock&) override { return 0; }
    int ugSyscall(const UgBlock& b) override {
        syscalls.emplace_back(reinterpret_cast<const char*>(b.data()));
        return 0;
    }
    int ugUpCmd(const UgBlock& b) override {
        commands.push_back(b);
        return b[0] == UG_UVC_UP_CMD_RENAME_FW ? renameResult : 0;
    }
    int ugUpCmdState(UgBlock& b) override {
        b.fill(0);
        b[0] = commands.empty() ? 0 : commands.back()[0];
        const size_t i = std::min<size_t>(static_cast<size_t>(stateReads), bspatchStates.size() - 1);
        b[1] = bspatchStates[i];
        ++stateReads;
        return 0;
    }
    int transFileMagicGet(UgBlock& b) override {
        b.fill(0);
        if (magicReads++ < updaterReads) std::memcpy(b.data(), kMagicUpdater, sizeof kMagicUpdater);
        return 0;
    }
    int transFileTrans(const UgBlock&) override { return 0; }
    int ugGetProgramVer(UgBlock&) override { return 0; }
    int sendShellPayload(const uint8_t*) override { return 0; }

    bool sent(uint8_t code) const {
        for (const UgBlock& b : commands)
            if (b[0] == code) return true;
        return false;
    }
};

class PatchInstall : public ::testing::Test {
protected:
    PatchInstall() : d(nullptr, [this](const std::string&) { return camera; }) {
        Clock::setTimeScaleForTesting(0.002);
        d.sn = "SN-1";
        d.holdDevice(camera);
        d.setProgressCallback([this](void*, int p, DevUgErrType) { reports.push_back(p); }, nullptr);
    }
    ~PatchInstall() override { Clock::setTimeScaleForTesting(1.0); }

    static std::shared_ptr<Device> makeCamera() {
        DeviceId id;
        id.videoDevPath = L"\\\\?\\usb#vid_2e1a&pid_4c01#1";
        id.mode = Device::DevModeUvc;
        return std::make_shared<Device>(&id);
    }

    std::shared_ptr<Device> camera = makeCamera();
    DevUpgradePrivate d;
    ScriptedUpdater updater;
    std::vector<int> reports;
};

TEST_F(PatchInstall, CommandsAndTheirBytes) {
    updater.bspatchStates = {kUgCmdRunning, kUgCmdRunning, kUgCmdDone};
    d.progress = 60;
    ASSERT_TRUE(patchAndInstall(d, updater, 1, 0x02010304, false, 0));
    ASSERT_EQ(updater.commands.size(), 3u);
    const std::string patchText = "/app/updater/fw#/app/updater/fw#/app/updater/fwpt#";
    EXPECT_EQ(updater.commands[0][0], 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&updater.commands[0][1])), patchText);
    EXPECT_EQ(updater.commands[1][0], 4);
    // Rename: code 3, build type 1, version most significant byte first, then the path with its space.
    const uint8_t rename[] = {3,   1,   0x02, 0x01, 0x03, 0x04, '/', 'a', 'p', 'p', '/', 'u',
                              'p', 'd', 'a',  't',  'e',  'r',  '/', 'f', 'w', ' ', 0};
    EXPECT_EQ(std::memcmp(updater.commands[2].data(), rename, sizeof rename), 0);
    EXPECT_EQ(updater.syscalls, (std::vector<std::string>{"rm -f /app/updater/fwpt &",
                                                          "echo 3 > /proc/sys/vm/drop_caches; free &"}));
    EXPECT_EQ(updater.stateReads, 3);
    // One step after the patch, then up to 90 while the camera reboots, 90 once it left, and the reopen's 8.
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front(), 61);
    EXPECT_EQ(reports.back(), 98);
    for (size_t i = 1; i < reports.size(); ++i)
        EXPECT_GE(reports[i], reports[i - 1]);
    EXPECT_EQ(d.device, camera);
}

TEST_F(PatchInstall, OutcomesOfThePatchAndTheReboot) {
    struct Case {
        const char* name;
        std::vector<uint8_t> states;
        int updaterReads;
        int renameResult;
        bool ok;
        bool renamed;
        const char* line;
    } cases[] = {
        {"patched", {kUgCmdDone}, 2, 0, true, true, "bspatch fw successfully"},
        {"patch failed", {kUgCmdRunning, kUgCmdFailed}, 1, 0, false, false, "bspatch state failed"},
        {"patch idle", {kUgCmdIdle}, 1, 0, false, false, "bspatch state idle"},
        // Still running after the last read: the rename is tried, and the camera's refusal fails the flow.
        {"stuck running, rename refused",
         {kUgCmdRunning},
         1,
         -1,
         false,
         true,
         "UG_UVC_UP_CMD_RENAME_FW failed"},
        {"stuck running, rename taken", {kUgCmdRunning}, 1, 0, true, true, "bspatch fw end successfully"},
        {"never leaves the updater", {kUgCmdDone}, 1000, 0, false, true, "upgrade timeout"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        updater = ScriptedUpdater{};
        updater.bspatchStates = c.states;
        updater.updaterReads = c.updaterReads;
        updater.renameResult = c.renameResult;
        d.holdDevice(camera);
        d.progress = 30;
        LogCapture log;
        EXPECT_EQ(patchAndInstall(d, updater, 0, 0x01000000, true, 0), c.ok);
        EXPECT_EQ(updater.sent(UG_UVC_UP_CMD_RENAME_FW), c.renamed);
        EXPECT_TRUE(log.contains(c.line));
        if (c.states == std::vector<uint8_t>{kUgCmdRunning}) {
            // The first read after the command and 60 polls.
            EXPECT_EQ(updater.stateReads, 1 + kBspatchStateReads);
        }
        if (std::string(c.name) == "never leaves the updater") {
            EXPECT_EQ(updater.magicReads, kRebootPolls);
        }
    }
}

} // namespace
