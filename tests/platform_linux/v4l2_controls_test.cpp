/*
 * Exercises StandardControls, which maps camera property numbers through procAmpMapping and
 * cameraControlMapping onto V4L2 control ids and reaches the driver only through ControlIo.
 * FakeControls plays the driver: it keeps a range, a value and a set of refused values per control
 * id, and logs every attempted write in order. Tests therefore check both the values that result
 * and the exact sequence of writes, including writes the driver refused. A fresh fixture is set up
 * for each test, and tests change io's controls or failure before calling StandardControls to
 * simulate other cameras.
 */
#include "korvel/platform/linux/v4l2_controls.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <linux/videodev2.h>
#include <map>
#include <set>

using namespace korvel::platform;
using namespace korvel::platform::linux_backend;

namespace {

// A camera's controls as the driver shows them: ranges, current values, values it refuses, and every write.
class FakeControls : public ControlIo {
public:
    struct Control {
        ControlInfo info;
        int32_t value = 0;
        // Refusal is checked per value, so a mode control can accept some values and reject
        // others.
        std::set<int32_t> refused; // written values answered with EINVAL (menu items the camera lacks)
    };

    // Assignment through operator[] replaces any existing entry for the id, which NodeControls
    // uses to give pan and tilt new ranges.
    void add(uint32_t id, ControlInfo info, int32_t value, std::set<int32_t> refused = {}) {
        controls[id] = {info, value, std::move(refused)};
    }

    // An injected failure wins over everything; an unknown id answers EINVAL, which the tests
    // expect to surface as kErrNoInterface.
    int query(uint32_t id, ControlInfo& info) override {
        if (failure) return failure;
        auto it = controls.find(id);
        if (it == controls.end()) return EINVAL;
        info = it->second.info;
        return 0;
    }
    int get(uint32_t id, int32_t& value) override {
        if (failure) return failure;
        auto it = controls.find(id);
        if (it == controls.end()) return EINVAL;
        value = it->second.value;
        return 0;
    }
    // The write is logged before the lookup, so refused and unknown writes still show up in
    // writes; the exposure tests depend on seeing the refused mode attempts.
    int set(uint32_t id, int32_t value) override {
        if (failure) return failure;
        writes.push_back({id, value});
        auto it = controls.find(id);
        if (it == controls.end() || it->second.refused.count(value)) return EINVAL;
        it->second.value = value;
        return 0;
    }
    // Counts one call, then applies the values in order through set and returns at the first
    // error; values already applied stay applied.
    int setTogether(const std::vector<std::pair<uint32_t, int32_t>>& values) override {
        ++togetherCalls;
        for (const auto& [id, value] : values) {
            if (const int error = set(id, value)) return error;
        }
        return 0;
    }

    std::map<uint32_t, Control> controls;
    std::vector<std::pair<uint32_t, int32_t>> writes;
    int togetherCalls = 0;
    int failure = 0; // every call fails with this errno when set
};

using Writes = std::vector<std::pair<uint32_t, int32_t>>;

// A camera with every standard control; each value control holds a distinct value.
class V4l2Controls : public ::testing::Test {
protected:
    // The eleven plain controls get the distinct values 11 to 21, so a property mapped to the
    // wrong control reads back a different value.
    void SetUp() override {
        const uint32_t plainIds[] = {
            V4L2_CID_BRIGHTNESS,    V4L2_CID_CONTRAST,      V4L2_CID_HUE,
            V4L2_CID_SATURATION,    V4L2_CID_SHARPNESS,     V4L2_CID_BACKLIGHT_COMPENSATION,
            V4L2_CID_GAIN,          V4L2_CID_PAN_ABSOLUTE,  V4L2_CID_TILT_ABSOLUTE,
            V4L2_CID_ZOOM_ABSOLUTE, V4L2_CID_FOCUS_ABSOLUTE};
        int32_t value = 11;
        for (uint32_t id : plainIds)
            io.add(id, {-1000, 1000, 1, 0}, value++);
        // The ranges are given as min, max, step and default; ExposureSpeaksLog2Seconds reads the
        // fourth field back as the default.
        io.add(V4L2_CID_WHITE_BALANCE_TEMPERATURE, {2800, 6500, 10, 4600}, 5000);
        io.add(V4L2_CID_AUTO_WHITE_BALANCE, {0, 1, 1, 1}, 1);
        io.add(V4L2_CID_FOCUS_AUTO, {0, 1, 1, 1}, 0);
        // 313 steps of 100 µs is about 2^-5 s, the value the exposure test expects to read.
        io.add(V4L2_CID_EXPOSURE_ABSOLUTE, {3, 2047, 1, 156}, 313);
        // The usual webcam: manual and aperture priority only.
        io.add(V4L2_CID_EXPOSURE_AUTO, {0, 3, 1, 3}, V4L2_EXPOSURE_APERTURE_PRIORITY,
               {V4L2_EXPOSURE_AUTO, V4L2_EXPOSURE_SHUTTER_PRIORITY});
        io.add(V4L2_CID_POWER_LINE_FREQUENCY, {0, 2, 1, 1}, 2);
        io.add(V4L2_CID_PAN_SPEED, {-10, 10, 1, 0}, 0);
        io.add(V4L2_CID_TILT_SPEED, {-8, 8, 1, 0}, 0);
    }

    FakeControls io;
    StandardControls controls{io};
};

} // namespace

TEST_F(V4l2Controls, PropertiesReachTheirV4l2Controls) {
    struct Case {
        bool procAmp;
        int property;
        uint32_t id;
    };
    const Case cases[] = {
        {true, kProcAmpBrightness, V4L2_CID_BRIGHTNESS},
        {true, kProcAmpContrast, V4L2_CID_CONTRAST},
        {true, kProcAmpHue, V4L2_CID_HUE},
        {true, kProcAmpSaturation, V4L2_CID_SATURATION},
        {true, kProcAmpSharpness, V4L2_CID_SHARPNESS},
        {true, kProcAmpWhiteBalance, V4L2_CID_WHITE_BALANCE_TEMPERATURE},
        {true, kProcAmpBacklightCompensation, V4L2_CID_BACKLIGHT_COMPENSATION},
        {true, kProcAmpGain, V4L2_CID_GAIN},
        {false, kCamCtrlPan, V4L2_CID_PAN_ABSOLUTE},
        {false, kCamCtrlTilt, V4L2_CID_TILT_ABSOLUTE},
        {false, kCamCtrlZoom, V4L2_CID_ZOOM_ABSOLUTE},
        {false, kCamCtrlFocus, V4L2_CID_FOCUS_ABSOLUTE},
    };
    for (const auto& c : cases) {
        // Camera-control properties are offset by 100 in the trace so they cannot be confused with
        // procAmp properties of the same number.
        SCOPED_TRACE(c.property + (c.procAmp ? 0 : 100));
        const auto mapping = c.procAmp ? procAmpMapping(c.property) : cameraControlMapping(c.property);
        int32_t value = 0, flags = 0;
        ASSERT_EQ(controls.get(mapping, value, flags), kOk);
        // Compares against the fake's value, so a wrong id mapping fails here through the distinct
        // values set up in SetUp.
        EXPECT_EQ(value, io.controls[c.id].value);
        EXPECT_NE(flags & (kControlFlagAuto | kControlFlagManual), 0);
        io.writes.clear();
        ASSERT_EQ(controls.set(mapping, -7, kControlFlagManual), kOk);
        // White balance also reads -7 even though its range starts at 2800, so a single control's
        // value is written as given, not clamped.
        EXPECT_EQ(io.controls[c.id].value, -7);
    }
}

TEST_F(V4l2Controls, MissingControlsReportNoInterface) {
    io.controls.erase(V4L2_CID_SHARPNESS);
    int32_t value = 5, flags = 5;
    ControlRange range{1, 2, 3, 4, 5};
    // Besides the error code, get zeroes value and flags (both started at 5), and range zeroes the
    // output it was given (max started at 4).
    EXPECT_EQ(controls.get(procAmpMapping(kProcAmpSharpness), value, flags), kErrNoInterface);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(controls.set(procAmpMapping(kProcAmpSharpness), 1, kControlFlagManual), kErrNoInterface);
    EXPECT_EQ(controls.range(procAmpMapping(kProcAmpSharpness), range), kErrNoInterface);
    EXPECT_EQ(range.max, 0);
    // Properties the backend does not carry: gamma, colour enable, roll, iris.
    EXPECT_FALSE(procAmpMapping(kProcAmpGamma));
    EXPECT_FALSE(procAmpMapping(kProcAmpColorEnable));
    EXPECT_FALSE(cameraControlMapping(kCamCtrlRoll));
    EXPECT_FALSE(cameraControlMapping(kCamCtrlIris));
    // An empty mapping gives the same kErrNoInterface as a control the driver lacks.
    EXPECT_EQ(controls.get(cameraControlMapping(kCamCtrlIris), value, flags), kErrNoInterface);
}

TEST_F(V4l2Controls, ExposureSpeaksLog2Seconds) {
    const auto exposure = cameraControlMapping(kCamCtrlExposure);
    int32_t value = 0, flags = 0;
    ASSERT_EQ(controls.get(exposure, value, flags), kOk);
    // Flags are auto because the mode control holds aperture priority rather than manual.
    EXPECT_EQ(value, -5); // 313 × 100 µs ≈ 1/32 s
    EXPECT_EQ(flags, kControlFlagAuto);

    // Manual: leave the automatic mode first, then write 1/64 s as 156 × 100 µs.
    ASSERT_EQ(controls.set(exposure, -6, kControlFlagManual), kOk);
    // The mode switch must come before the value. 2^-6 s is 156.25 × 100 µs, which rounds to 156.
    EXPECT_EQ(io.writes,
              (Writes{{V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_MANUAL}, {V4L2_CID_EXPOSURE_ABSOLUTE, 156}}));
    ASSERT_EQ(controls.get(exposure, value, flags), kOk);
    EXPECT_EQ(value, -6);
    EXPECT_EQ(flags, kControlFlagManual);

    // Automatic: full auto is refused by this camera, aperture priority is taken; the value is not written.
    io.writes.clear();
    ASSERT_EQ(controls.set(exposure, -3, kControlFlagAuto), kOk);
    // Full auto is tried first; the refused attempt is still logged, and aperture priority
    // follows. The -3 is not written because the value only applies in manual mode.
    EXPECT_EQ(io.writes, (Writes{{V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_AUTO},
                                 {V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_APERTURE_PRIORITY}}));

    ControlRange range;
    ASSERT_EQ(controls.range(exposure, range), kOk);
    // 3 × 100 µs = 0.0003 s ≈ 2^-11.7, rounded to -12; 2047 gives 0.2047 s ≈ 2^-2.3, rounded to
    // -2; the default 156 maps to -6.
    EXPECT_EQ(range.min, -12); // 3 × 100 µs
    EXPECT_EQ(range.max, -2);  // 2047 × 100 µs
    EXPECT_EQ(range.step, 1);
    EXPECT_EQ(range.def, -6);
    EXPECT_EQ(range.flags, kControlFlagAuto | kControlFlagManual);
}

TEST_F(V4l2Controls, ExposureModesTheCameraLacksAreSkipped) {
    // A camera with full auto and shutter priority but no plain manual mode.
    io.controls[V4L2_CID_EXPOSURE_AUTO].refused = {V4L2_EXPOSURE_MANUAL, V4L2_EXPOSURE_APERTURE_PRIORITY};
    const auto exposure = cameraControlMapping(kCamCtrlExposure);
    // Manual is refused and shutter priority is taken as the manual fallback; then 2^0 s is
    // written as 10000 steps.
    ASSERT_EQ(controls.set(exposure, 0, kControlFlagManual), kOk);
    EXPECT_EQ(io.writes, (Writes{{V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_MANUAL},
                                 {V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_SHUTTER_PRIORITY},
                                 {V4L2_CID_EXPOSURE_ABSOLUTE, 10000}}));
    io.writes.clear();
    ASSERT_EQ(controls.set(exposure, 0, kControlFlagAuto), kOk);
    EXPECT_EQ(io.writes, (Writes{{V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_AUTO}}));

    // Neither manual mode: the request fails before the value is written.
    io.controls[V4L2_CID_EXPOSURE_AUTO].refused = {V4L2_EXPOSURE_MANUAL, V4L2_EXPOSURE_SHUTTER_PRIORITY};
    io.writes.clear();
    EXPECT_EQ(controls.set(exposure, 0, kControlFlagManual), kErrFailed);
    // Both manual attempts are logged and refused, and no third write of the value follows.
    EXPECT_EQ(io.writes.size(), 2u);
}

TEST_F(V4l2Controls, SwitchedAutoModes) {
    struct Case {
        const char* what;
        std::optional<ControlMapping> mapping;
        uint32_t autoId;
        uint32_t valueId;
    };
    const Case cases[] = {
        {"white balance", procAmpMapping(kProcAmpWhiteBalance), V4L2_CID_AUTO_WHITE_BALANCE,
         V4L2_CID_WHITE_BALANCE_TEMPERATURE},
        {"focus", cameraControlMapping(kCamCtrlFocus), V4L2_CID_FOCUS_AUTO, V4L2_CID_FOCUS_ABSOLUTE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        io.writes.clear();
        // In auto mode only the auto switch is written, as 1; the requested 4000 is dropped.
        ASSERT_EQ(controls.set(c.mapping, 4000, kControlFlagAuto), kOk);
        EXPECT_EQ(io.writes, (Writes{{c.autoId, 1}}));
        int32_t value = 0, flags = 0;
        ASSERT_EQ(controls.get(c.mapping, value, flags), kOk);
        EXPECT_EQ(flags, kControlFlagAuto);

        io.writes.clear();
        ASSERT_EQ(controls.set(c.mapping, 4000, kControlFlagManual), kOk);
        // Leaving auto means writing the switch to 0 before the value; the reverse order would
        // write a value the driver may still be overriding.
        EXPECT_EQ(io.writes, (Writes{{c.autoId, 0}, {c.valueId, 4000}}));
        ASSERT_EQ(controls.get(c.mapping, value, flags), kOk);
        EXPECT_EQ(value, 4000);
        EXPECT_EQ(flags, kControlFlagManual);

        ControlRange range;
        ASSERT_EQ(controls.range(c.mapping, range), kOk);
        // Both flags are reported because the camera has an automatic switch for this control.
        EXPECT_EQ(range.flags, kControlFlagAuto | kControlFlagManual);
    }
}

TEST_F(V4l2Controls, ManualOnlyControls) {
    const auto brightness = procAmpMapping(kProcAmpBrightness);
    // No automatic brightness: asking for it fails and writes nothing.
    EXPECT_EQ(controls.set(brightness, 3, kControlFlagAuto), kErrFailed);
    EXPECT_TRUE(io.writes.empty());
    ControlRange range;
    ASSERT_EQ(controls.range(brightness, range), kOk);
    EXPECT_EQ(range.min, -1000);
    EXPECT_EQ(range.max, 1000);
    EXPECT_EQ(range.step, 1);
    EXPECT_EQ(range.flags, kControlFlagManual);
    // Hue has an automatic switch only on cameras that offer one.
    EXPECT_EQ(controls.set(procAmpMapping(kProcAmpHue), 3, kControlFlagAuto), kErrFailed);
}

TEST_F(V4l2Controls, VanishedDeviceIsReportedAsNotConnected) {
    int32_t value = 0, flags = 0;
    ControlRange range;
    for (int error : {ENODEV, ENXIO}) {
        // Setting failure makes every ControlIo call return that errno before any lookup, as a
        // vanished device would.
        io.failure = error;
        EXPECT_EQ(controls.get(procAmpMapping(kProcAmpGain), value, flags), kErrNotConnected);
        EXPECT_EQ(controls.set(procAmpMapping(kProcAmpGain), 1, kControlFlagManual), kErrNotConnected);
        EXPECT_EQ(controls.range(procAmpMapping(kProcAmpGain), range), kErrNotConnected);
    }
    io.failure = EIO;
    // Errno values other than ENODEV and ENXIO collapse into kErrFailed.
    EXPECT_EQ(controls.get(procAmpMapping(kProcAmpGain), value, flags), kErrFailed);
    EXPECT_EQ(resultFromErrno(0), kOk);
}

TEST_F(V4l2Controls, NodeControls) {
    int32_t value = 0;
    ASSERT_EQ(controls.powerLineFrequencyGet(value), kOk);
    EXPECT_EQ(value, 2);
    ASSERT_EQ(controls.powerLineFrequencySet(1), kOk);
    EXPECT_EQ(io.controls[V4L2_CID_POWER_LINE_FREQUENCY].value, 1);
    ControlRange range;
    ASSERT_EQ(controls.powerLineFrequencyRange(range), kOk);
    EXPECT_EQ(range.max, 2);

    // The relative pan and tilt ranges come from the speed controls in SetUp: pan speed -10 to 10,
    // tilt speed -8 to 8.
    ASSERT_EQ(controls.panRelativeRange(range), kOk);
    EXPECT_EQ(range.max, 10);
    ASSERT_EQ(controls.tiltRelativeRange(range), kOk);
    EXPECT_EQ(range.min, -8);
    // Drivers that name the relative move instead of its speed.
    io.controls.erase(V4L2_CID_PAN_SPEED);
    // With the speed control gone, pan falls back to the relative-move control. Tilt has neither,
    // so it reports kErrNoInterface.
    io.add(V4L2_CID_PAN_RELATIVE, {-36000, 36000, 3600, 0}, 0);
    ASSERT_EQ(controls.panRelativeRange(range), kOk);
    EXPECT_EQ(range.max, 36000);
    io.controls.erase(V4L2_CID_TILT_SPEED);
    EXPECT_EQ(controls.tiltRelativeRange(range), kErrNoInterface);

    // Pan and tilt move together in one request, in arc-seconds inside the controls' ranges and on their
    // steps (a camera's usual ranges: pan +-170 degrees, tilt -30..90 degrees, one-degree steps).
    io.add(V4L2_CID_PAN_ABSOLUTE, {-612000, 612000, 3600, 0}, 0);
    io.add(V4L2_CID_TILT_ABSOLUTE, {-108000, 324000, 3600, 0}, 0);
    io.writes.clear();
    ASSERT_EQ(controls.putPanTilt(-3600, 7200), kOk);
    // Both axes go through one setTogether call, pan first, so the camera receives them as a
    // single request.
    EXPECT_EQ(io.togetherCalls, 1);
    EXPECT_EQ(io.writes, (Writes{{V4L2_CID_PAN_ABSOLUTE, -3600}, {V4L2_CID_TILT_ABSOLUTE, 7200}}));
    struct Case {
        int32_t pan, tilt, wantPan, wantTilt;
    };
    // The values are clamped to the range and snapped to the nearest 3600 step. 700000 clamps to
    // 612000 and -200000 to -108000. 5000 is 1.39 steps, giving 3600, and 1000 is 0.28 steps,
    // giving 0. -611000 is -169.7 steps, giving -612000, and 323999 rounds up to 90 steps, 324000.
    for (const Case& c : {Case{700000, -200000, 612000, -108000}, Case{5000, 1000, 3600, 0},
                          Case{-611000, 323999, -612000, 324000}}) {
        io.writes.clear();
        ASSERT_EQ(controls.putPanTilt(c.pan, c.tilt), kOk);
        EXPECT_EQ(io.writes,
                  (Writes{{V4L2_CID_PAN_ABSOLUTE, c.wantPan}, {V4L2_CID_TILT_ABSOLUTE, c.wantTilt}}))
            << c.pan << " " << c.tilt;
    }
    io.controls.erase(V4L2_CID_TILT_ABSOLUTE);
    // A missing tilt control fails the combined move even though pan is present.
    EXPECT_EQ(controls.putPanTilt(0, 0), kErrNoInterface);
}
