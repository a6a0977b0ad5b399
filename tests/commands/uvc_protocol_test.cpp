/*
 * Drives UvcProtocol against FakeUvcDevice and checks three things per control path: the device
 * calls it makes and their order, the values and ranges it hands back, and the log texts and
 * levels it writes. The fixture attaches and acquires once per test, while the free-standing tests
 * build their own protocol to watch acquisition with parts of the device missing or with no
 * device. Level 400 carries readings, 300 failures, 200 acquisition warnings and 100 their
 * details.
 */
#include "korvel/commands/uvc_protocol.h"

#include <gtest/gtest.h>

#include "fake_uvc_device.h"
#include "korvel/base/clock.h"
#include "support/log_capture.h"

namespace korvel {
namespace {

using test::FakeUvcDevice;
using test::LogCapture;

class UvcProtocolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock runs at a hundredth of its rate during a test; TearDown puts it back.
        Clock::setTimeScaleForTesting(0.01);
        uvc.attach(&device, "cam0");
        uvc.acquireInterfaces();
        // Cleared so each test's call list starts after acquisition.
        device.calls.clear();
    }
    void TearDown() override { Clock::setTimeScaleForTesting(1.0); }

    FakeUvcDevice device;
    UvcProtocol uvc;
};

// procAmp picks which fake map and call prefix the control uses; property is its key there.
struct ControlCase {
    UvcControl control;
    bool procAmp;
    int property;
    const char* name;
};

const ControlCase kReadWriteControls[] = {
    {UvcControl::Brightness, true, 0, "VideoProcAmp_Brightness"},
    {UvcControl::Contrast, true, 1, "VideoProcAmp_Contrast"},
    {UvcControl::Hue, true, 2, "VideoProcAmp_Hue"},
    {UvcControl::Saturation, true, 3, "VideoProcAmp_Saturation"},
    {UvcControl::Sharpness, true, 4, "VideoProcAmp_Sharpness"},
    {UvcControl::WhiteBalance, true, 7, "VideoProcAmp_WhiteBalance"},
    {UvcControl::BacklightCompensation, true, 8, "VideoProcAmp_BacklightCompensation"},
    {UvcControl::Gain, true, 9, "VideoProcAmp_Gain"},
    {UvcControl::Zoom, false, 3, "CameraControl_Zoom"},
    {UvcControl::Exposure, false, 4, "CameraControl_Exposure"},
    {UvcControl::Focus, false, 6, "CameraControl_Focus"},
};

TEST_F(UvcProtocolTest, EveryControlReadsWritesAndRangesItsOwnPropertyWithItsOwnTexts) {
    for (const ControlCase& c : kReadWriteControls) {
        SCOPED_TRACE(c.name);
        auto& controls = c.procAmp ? device.procAmpControls : device.cameraControls;
        const std::string prefix = c.procAmp ? "procAmp" : "cameraControl";
        const std::string prop = std::to_string(c.property);
        // Value 37 with the auto flag, and a range the asserts below read as min -5, max 90, step
        // 5, def 10, flags 3.
        controls[c.property] = {37, platform::kControlFlagAuto, {-5, 90, 5, 10, 3}};
        LogCapture log;
        device.calls.clear();

        int32_t value = -1;
        bool autoMode = false;
        ASSERT_EQ(uvc.get(c.control, value, autoMode), 0);
        EXPECT_EQ(value, 37);
        EXPECT_TRUE(autoMode);
        // Readings log the name, then 1 for automatic or 0 for manual, then the value.
        EXPECT_TRUE(log.contains(std::string(c.name) + ": 1 37", 400));

        ASSERT_EQ(uvc.set(c.control, 12, false), 0);
        EXPECT_TRUE(log.contains(std::string(c.name) + ": 0 12", 400));
        ASSERT_EQ(uvc.set(c.control, 13, true), 0);

        UvcParamRange range;
        ASSERT_EQ(uvc.range(c.control, range), 0);
        EXPECT_EQ(range.min, -5);
        EXPECT_EQ(range.max, 90);
        EXPECT_EQ(range.step, 5);
        EXPECT_EQ(range.def, 10);
        EXPECT_EQ(range.flags, 3);
        EXPECT_TRUE(range.valid);
        // Ranges log min, max, step, def, flags.
        EXPECT_TRUE(log.contains(std::string(c.name) + ": -5 90 5 10 3", 400));

        // Manual mode is flag 2, automatic flag 1; the range is read from the device once.
        ASSERT_EQ(uvc.range(c.control, range), 0);
        EXPECT_EQ(device.calls,
                  (std::vector<std::string>{prefix + "Get " + prop, prefix + "Set " + prop + " 12 2",
                                            prefix + "Set " + prop + " 13 1", prefix + "Range " + prop}));
    }
}

// Pan and tilt are camera-control properties 0 and 1; their ranges land in the shared table as the
// absolute kinds.
TEST_F(UvcProtocolTest, PanAndTiltOfferTheirAbsoluteRangesOnly) {
    device.cameraControls[0].range = {-170, 170, 1, 0, 2};
    device.cameraControls[1].range = {-30, 90, 1, 0, 2};
    UvcParamRange pan, tilt;
    ASSERT_EQ(uvc.range(UvcControl::Pan, pan), 0);
    ASSERT_EQ(uvc.range(UvcControl::Tilt, tilt), 0);
    EXPECT_EQ(pan.max, 170);
    EXPECT_EQ(tilt.min, -30);
    EXPECT_EQ(uvc.ranges()[RangeKind::PanAbsolute].max, 170);
    EXPECT_EQ(uvc.ranges()[RangeKind::TiltAbsolute].max, 90);
    int32_t value;
    bool autoMode;
    // Pan and tilt offer no plain get or set; both return -1.
    EXPECT_EQ(uvc.get(UvcControl::Pan, value, autoMode), -1);
    EXPECT_EQ(uvc.set(UvcControl::Tilt, 1, false), -1);
}

TEST_F(UvcProtocolTest, FailedCallsLogTheControlAndCodeAndLeaveTheRangeUnread) {
    LogCapture log;
    device.failWith = -9;
    int32_t value = 5;
    bool autoMode = true;
    EXPECT_EQ(uvc.get(UvcControl::Hue, value, autoMode), -1);
    // A failed get resets both outputs to 0 and false instead of leaving the caller's 5 and true.
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(autoMode);
    EXPECT_TRUE(log.contains("VideoProcAmp_Hue failed, -9", 300));
    EXPECT_EQ(uvc.set(UvcControl::Focus, 3, false), -1);
    EXPECT_TRUE(log.contains("CameraControl_Focus failed, -9", 300));
    UvcParamRange range{1, 2, 3, 4, 5, true};
    EXPECT_EQ(uvc.range(UvcControl::Zoom, range), -1);
    // A failed range read clears the caller's range to invalid with zero bounds.
    EXPECT_FALSE(range.valid);
    EXPECT_EQ(range.max, 0);
    EXPECT_TRUE(log.contains("CameraControl_Zoom failed, -9", 300));

    // The failure was not cached: once the device answers, the same range is read and returned.
    device.failWith = platform::kOk;
    device.cameraControls[3].range = {100, 400, 1, 100, 2};
    EXPECT_EQ(uvc.range(UvcControl::Zoom, range), 0);
    EXPECT_EQ(range.max, 400);
}

TEST(UvcProtocolInterfaces, AcquiredInOrderAndEachMissingOneIsLoggedWhileTheOthersWork) {
    Clock::setTimeScaleForTesting(0.01);
    FakeUvcDevice device;
    // With the video-proc node and camera control missing, two of the four acquisitions warn at
    // level 200, each with a level-100 detail.
    device.procNode = false;
    device.cameraControl = false;
    UvcProtocol uvc;
    uvc.attach(&device, "cam1");
    LogCapture log;
    uvc.acquireInterfaces();
    std::vector<std::string> warnings;
    for (const auto& line : log.lines())
        if (line.level == 200) warnings.push_back(line.text);
    EXPECT_EQ(warnings,
              (std::vector<std::string>{"uvc_IVideoProcAmp_Get failed", "uvc_IAMCameraControl_Get failed"}));
    EXPECT_TRUE(log.contains(
        "could not get IID_IVideoProcAmp instance associated with video input device cam1", 100));
    EXPECT_TRUE(log.contains("query IID_IAMCameraControl failed", 100));

    int32_t value;
    bool autoMode;
    // Zoom, a camera control, and power line frequency fail with their own null texts, while
    // Brightness still reads through the proc amp that was acquired.
    EXPECT_EQ(uvc.get(UvcControl::Zoom, value, autoMode), -1);
    EXPECT_TRUE(log.contains("am_cam_ctrl is nullptr", 300));
    EXPECT_EQ(uvc.getPowerLineFrequency(value), -1);
    EXPECT_TRUE(log.contains("video_proc_amp is nullptr", 300));
    EXPECT_EQ(uvc.get(UvcControl::Brightness, value, autoMode), 0);

    // A second acquisition keeps what is held.
    uvc.acquireInterfaces();
    EXPECT_TRUE(log.contains("am_video_proc_amp is already got", 200));
    EXPECT_TRUE(log.contains("camera_ctrl is already got", 200));
    Clock::setTimeScaleForTesting(1.0);
}

TEST(UvcProtocolInterfaces, WithoutAnOpenDeviceNothingIsAcquired) {
    UvcProtocol uvc;
    // No device: all four acquisitions warn, and the capture-filter and topology texts come up
    // twice each.
    uvc.attach(nullptr, "gone");
    LogCapture log;
    uvc.acquireInterfaces();
    std::vector<std::string> warnings;
    for (const auto& line : log.lines())
        if (line.level == 200) warnings.push_back(line.text);
    EXPECT_EQ(warnings,
              (std::vector<std::string>{"uvc_IVideoProcAmp_Get failed", "uvc_IAMVideoProcAmp_Get failed",
                                        "uvc_ICameraControl_Get failed", "uvc_IAMCameraControl_Get failed"}));
    EXPECT_EQ(log.count("capture filter not inited"), 2);
    EXPECT_EQ(log.count("could not get IKsTopologyInfo associated with video input device gone"), 2);
    UvcParamRange range;
    // Both interface families are missing, so proc-amp ranges and pan/tilt moves fail alike.
    EXPECT_EQ(uvc.range(UvcControl::Brightness, range), -1);
    EXPECT_TRUE(log.contains("am_video_proc_amp is nullptr", 300));
    EXPECT_EQ(uvc.putPanTilt(1, 1), -1);
    EXPECT_TRUE(log.contains("camera_ctrl is nullptr", 300));
}

TEST_F(UvcProtocolTest, NodeControlsUseTheirOwnTexts) {
    LogCapture log;
    // Value 2, flags 0, range 0..3, step 1, default 1.
    device.powerLine = {2, 0, {0, 3, 1, 1, 0}};
    int32_t value = 0;
    ASSERT_EQ(uvc.getPowerLineFrequency(value), 0);
    EXPECT_EQ(value, 2);
    ASSERT_EQ(uvc.putPowerLineFrequency(1), 0);
    UvcParamRange range;
    ASSERT_EQ(uvc.getRangePowerLineFrequency(range), 0);
    EXPECT_TRUE(log.contains("getRange_PowerlineFrequency: 0 3 1 1 0", 400));
    // Node controls log failures under their own texts, not the VideoProcAmp or CameraControl
    // names.
    device.failWith = -4;
    EXPECT_EQ(uvc.putPowerLineFrequency(1), -1);
    EXPECT_TRUE(log.contains("put_PowerlineFrequency failed, -4", 300));
    EXPECT_EQ(uvc.getRangePanRelative(range), -1);
    EXPECT_TRUE(log.contains("getRange_PanRelative failed, -4", 300));
}

TEST_F(UvcProtocolTest, PutPanTiltClampsToTheAbsoluteRangesReadOnce) {
    // The relative (speed) ranges are narrower; an absolute position must not be cut to them.
    device.cameraControls[0].range = {-170, 170, 1, 0, 2};
    device.cameraControls[1].range = {-30, 90, 1, 0, 2};
    device.panRelative = {-10, 10, 1, 0, 0};
    device.tiltRelative = {-4, 6, 1, 0, 0};
    LogCapture log;
    // 500 and -50 are clamped to pan's 170 and tilt's -30 and sent with the manual flag 2; the
    // second move reuses the ranges read by the first.
    ASSERT_EQ(uvc.putPanTilt(500, -50), 0);
    ASSERT_EQ(uvc.putPanTilt(-120, 80), 0);
    EXPECT_EQ(device.calls, (std::vector<std::string>{"cameraControlRange 0", "cameraControlRange 1",
                                                      "putPanTilt 170 -30 2", "putPanTilt -120 80 2"}));
    EXPECT_TRUE(log.contains("put_PanTilt: 170 -30", 400));

    UvcProtocol fresh;
    FakeUvcDevice failing;
    failing.failWith = -1;
    fresh.attach(&failing, "cam");
    fresh.acquireInterfaces();
    // When reading pan's range fails, tilt's range is never asked for and nothing is sent.
    EXPECT_EQ(fresh.putPanTilt(1, 1), -1);
    EXPECT_EQ(failing.calls, (std::vector<std::string>{"cameraControlRange 0"}));
}

} // namespace
} // namespace korvel
