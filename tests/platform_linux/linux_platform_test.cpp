#include "korvel/platform/linux/linux_platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "support/log_capture.h"
#include "sysfs_fixture.h"

using namespace korvel::platform;
using korvel::test::LogCapture;
using korvel::test::SysfsFixture;

namespace {

const std::wstring kCameraPath = L"\\\\?\\USB#VID_3564&PID_FEF6&MI_00#1-2#/dev/video0";

// One camera with a capture and a metadata node; its /dev node is an ordinary file (no driver behind it).
class LinuxPlatformOnFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const auto camera = tree.addUsbDevice("1-2", 0x3564, 0xFEF6, "ZELVIX Camera");
        tree.addUsbVideoNode(camera, 0, 0, 0, "ZELVIX Camera: ZELVIX Camera");
        tree.addUsbVideoNode(camera, 0, 1, 1, "ZELVIX Camera: ZELVIX Camera");
        backend = linux_backend::makeLinuxPlatform(tree.sysRoot(), tree.devRoot());
    }

    SysfsFixture tree;
    std::shared_ptr<Platform> backend;
};

// Drops the capabilities that let root open any file, so that file modes apply to this process.
bool dropFileAccessOverride() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
        data[0].effective &= ~(1u << cap);
    return syscall(SYS_capset, &header, data) == 0;
}

} // namespace

TEST_F(LinuxPlatformOnFixture, ListsTheCameraOnce) {
    // Without its /dev file the node cannot be opened: it is not listed (it used to be, and then failed every
    // second).
    EXPECT_TRUE(backend->videoDevices().empty());
    SysfsFixture::writeFile(tree.devRoot() / "video0", "");
    const auto devices = backend->videoDevices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].friendlyName, L"ZELVIX Camera");
    EXPECT_EQ(devices[0].devicePath, kCameraPath);
    EXPECT_TRUE(backend->portableDevices().empty());
    EXPECT_EQ(backend->openPtp(L"anything"), nullptr);
}

TEST_F(LinuxPlatformOnFixture, OpeningNeedsAKnownPathAndAWorkingNode) {
    LogCapture log;
    EXPECT_EQ(backend->openUvc(L"\\\\?\\USB#VID_3564&PID_FEF6&MI_00#9-9#/dev/video0"), nullptr);
    EXPECT_TRUE(log.lines().empty());
    // The path is right but there is no node behind it in this tree.
    EXPECT_EQ(backend->openUvc(kCameraPath), nullptr);
    EXPECT_TRUE(log.containsFragment("cannot open"));
}

TEST_F(LinuxPlatformOnFixture, PermissionRefusalSaysHowToGrantAccess) {
    const auto node = tree.devRoot() / "video0";
    SysfsFixture::writeFile(node, "");
    ::chmod(node.c_str(), 0);
    // In a child process: it may drop root's override without touching the rest of the run.
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && !dropFileAccessOverride()) _exit(2);
            LogCapture log;
            const bool refused = backend->openUvc(kCameraPath) == nullptr;
            _exit(refused && log.containsFragment(
                                 "permission denied; install packaging/udev/70-korvel-cameras.rules")
                      ? 0
                      : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(LinuxPlatformOnFixture, CaptureRefusesWhatItCannotRunAndStopsSafely) {
    auto capture = backend->createCapture();
    ASSERT_TRUE(capture);
    // Nothing runs yet: both are no-ops, twice over.
    capture->stop();
    capture->deactivate();
    capture->stop();
    capture->deactivate();
    EXPECT_FALSE(capture->activate());
    EXPECT_FALSE(capture->start());

    CaptureConfig config;
    config.devicePath = L"\\\\?\\USB#VID_3564&PID_FEF6&MI_00#9-9#/dev/video0";
    config.onFrame = [](const uint8_t*, size_t) {};
    EXPECT_FALSE(capture->configure(config));
    config.devicePath = kCameraPath;
    config.onFrame = nullptr;
    EXPECT_FALSE(capture->configure(config));
    config.onFrame = [](const uint8_t*, size_t) {};
    EXPECT_TRUE(capture->configure(config));
    // There is no node behind the path in this tree.
    EXPECT_FALSE(capture->activate());
    EXPECT_FALSE(capture->start());
    capture->stop();
    capture->deactivate();
}
