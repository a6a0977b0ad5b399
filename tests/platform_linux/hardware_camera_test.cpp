// Runs against a real camera, only when asked: set KORVEL_HW_CAMERA=1 (any attached camera of ours) or to the
// camera's node ("/dev/video2"). Reads only: no control or extension-unit block is written.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "korvel/platform/linux/device_path.h"
#include "korvel/platform/platform.h"

using namespace korvel::platform;

namespace {

// Accepts two vendor ids and product ids 0xFEF0 to 0xFEFA inclusive; platform nodes fail at once
// because they carry no usb part.
bool isOurCamera(const linux_backend::DevicePathParts& parts) {
    return parts.usb && (parts.usb->vendorId == 0x3564 || parts.usb->vendorId == 0x6E30) &&
           parts.usb->productId >= 0xFEF0 && parts.usb->productId <= 0xFEFA;
}

class HardwareCamera : public ::testing::Test {
protected:
    void SetUp() override {
        // An unset or empty variable skips every test in this fixture, so ordinary runs never
        // touch hardware.
        const char* wanted = std::getenv("KORVEL_HW_CAMERA");
        if (!wanted || !*wanted)
            GTEST_SKIP() << "no camera test: set KORVEL_HW_CAMERA=1 (or =/dev/videoN) with a camera attached";
        backend = makeLinuxPlatform();
        for (const auto& device : backend->videoDevices()) {
            const auto parts = linux_backend::parseDevicePath(device.devicePath);
            // With "1" any of our cameras matches; otherwise the value is compared with "/dev/"
            // plus the parsed node name, e.g. "/dev/video2".
            const bool nodeMatches = std::string(wanted) == "1" || (parts && "/dev/" + parts->node == wanted);
            if (parts && isOurCamera(*parts) && nodeMatches) {
                // The first matching device in enumeration order is taken.
                camera = device;
                break;
            }
        }
        // camera stays default-constructed when nothing matched, so an empty devicePath means no
        // camera was found.
        if (camera.devicePath.empty())
            GTEST_SKIP() << "KORVEL_HW_CAMERA is set but no matching camera is attached";
    }

    std::shared_ptr<Platform> backend;
    VideoDeviceInfo camera;
};

} // namespace

TEST_F(HardwareCamera, ReadsExtensionUnitControlsAndFormats) {
    auto uvc = backend->openUvc(camera.devicePath);
    ASSERT_TRUE(uvc) << "cannot open the camera (see the log for permissions)";
    ASSERT_TRUE(uvc->initExtensionUnit());
    XuBlock block{};
    // Extension-unit selector 6 must read back kOk; the block is only read into, never sent.
    EXPECT_EQ(uvc->xuGet(6, block), kOk); // camera status

    EXPECT_TRUE(uvc->hasVideoProcAmp());
    ControlRange range;
    EXPECT_EQ(uvc->procAmpRange(kProcAmpBrightness, range), kOk);
    EXPECT_LE(range.min, range.max);
    int32_t value = 0, flags = 0;
    EXPECT_EQ(uvc->procAmpGet(kProcAmpBrightness, value, flags), kOk);
    EXPECT_GE(value, range.min);
    EXPECT_LE(value, range.max);

    bool hasMjpeg720 = false;
    for (const auto& format : uvc->videoFormats()) {
        EXPECT_GT(format.minFrameInterval, 0);
        EXPECT_LE(format.minFrameInterval, format.maxFrameInterval);
        // Each format must have a positive minimum interval not above its maximum, and at least
        // one must be the given fourcc at 1280 by 720.
        hasMjpeg720 |= format.fourcc == 0x47504A4D && format.width == 1280 && format.height == 720;
    }
    EXPECT_TRUE(hasMjpeg720);
}

TEST_F(HardwareCamera, CapturesFramesOnItsOwnThread) {
    auto capture = backend->createCapture();
    std::mutex mutex;
    std::vector<size_t> sizes;
    std::thread::id frameThread;
    CaptureConfig config;
    config.deviceName = camera.friendlyName;
    config.devicePath = camera.devicePath;
    // Called on the capture's thread, so the vector and thread id are guarded by the same mutex
    // the checks below take.
    config.onFrame = [&](const uint8_t*, size_t size) {
        std::lock_guard<std::mutex> lock(mutex);
        sizes.push_back(size);
        frameThread = std::this_thread::get_id();
    };
    // Setup runs as configure, activate, start and is undone as stop, then deactivate.
    ASSERT_TRUE(capture->configure(config));
    ASSERT_TRUE(capture->activate());
    ASSERT_TRUE(capture->start());
    // Two seconds gives the camera time to deliver frames before capture is stopped.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    capture->stop();
    capture->deactivate();
    // Locked so that any callback still running cannot race the reads below.
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_FALSE(sizes.empty());
    // Frames must arrive on a thread other than the test's own.
    EXPECT_NE(frameThread, std::this_thread::get_id());
    for (size_t size : sizes)
        EXPECT_GT(size, 0u);
}
