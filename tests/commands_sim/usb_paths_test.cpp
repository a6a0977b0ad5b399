// The USB link: the "U" operations' extension-unit blocks, and the standard-control and extension-unit
// alternatives of the protocol operations, taken only on USB and only for the product types their rows name.
#include <gtest/gtest.h>

#include <optional>

#include "command_rig.h"
#include "support/log_capture.h"

namespace korvel::test {
namespace {

using camsim::ControlUnit;
using platform::kControlFlagAuto;
using platform::kControlFlagManual;

// One row of the extension-unit block table. The name labels the row through SCOPED_TRACE, call
// runs the setter under test and returns its status (0 is success), and head is passed to
// xuBlockOf to build the exact bytes expected on the wire.
struct BlockCase {
    const char* name;
    std::function<int(Device&)> call;
    Bytes head; // code, argument count, arguments; zeros follow up to 60 bytes
};

// Several rows check a conversion rather than a copy. Mask level 150 is clamped to 100 and -5 to
// 0. Suspend time 0x1234 goes out as 0x34, 0x12. true becomes 0 for background enable and
// microphone disabled. Boot mode packs mode 2 and sub-mode 5 into the single byte 0x25. "cam" is
// sent with count 3 plus a trailing zero.
TEST(CameraUsbBlocks, WriteTheirCodeCountAndArgumentsToControl6) {
    const std::vector<BlockCase> cases = {
        {"media mode", [](Device& d) { return d.cameraSetMediaModeU(MediaMode{2}); }, {0x00, 1, 2}},
        {"field of view", [](Device& d) { return d.cameraSetFovU(FovType{1}); }, {0x04, 1, 1}},
        {"background mode", [](Device& d) { return d.cameraSetBgModeU(MediaBgMode{3}); }, {0x05, 1, 3}},
        {"mask level clamped high", [](Device& d) { return d.cameraSetMaskLevelU(150); }, {0x06, 1, 100}},
        {"mask level clamped low", [](Device& d) { return d.cameraSetMaskLevelU(-5); }, {0x06, 1, 0}},
        {"button mode", [](Device& d) { return d.cameraSetButtonModeU(1); }, {0x07, 1, 1}},
        {"button action",
         [](Device& d) {
             // ButtonAction's three fields go out in order, which makes the argument count 3.
             return d.cameraSetCustomizeButtonActionU(ButtonAction{1, 2, 3});
         },
         {0x08, 3, 1, 2, 3}},
        {"suspend time, low byte first",
         [](Device& d) { return d.cameraSetSuspendTimeU(0x1234); },
         {0x0B, 2, 0x34, 0x12}},
        {"vertical mode", [](Device& d) { return d.cameraSetVerticalModeU(1); }, {0x0C, 1, 1}},
        {"auto framing",
         [](Device& d) { return d.cameraSetAutoFramingModeU(AutoFramingType{2}, AutoFramingType{3}); },
         {0x0D, 2, 2, 3}},
        {"resource action", [](Device& d) { return d.cameraSetResourceActionU(4, 5); }, {0x0E, 2, 4, 5}},
        {"background colour",
         [](Device& d) { return d.cameraSetBgColorU(MediaBgModeColorType{6}); },
         {0x10, 1, 6}},
        {"background enable inverted", [](Device& d) { return d.cameraSetBgEnableU(true); }, {0x11, 1, 0}},
        {"sleep without stream",
         [](Device& d) { return d.cameraSetDisableSleepWithoutStreamU(true); },
         {0x12, 1, 1}},
        {"microphone during sleep",
         [](Device& d) { return d.cameraSetMicrophoneDuringSleepU(1); },
         {0x13, 1, 1}},
        {"flip horizontally", [](Device& d) { return d.cameraSetImageFlipHorizonU(1); }, {0x14, 1, 1}},
        {"audio control",
         [](Device& d) { return d.cameraSetAudioCtrlStateU(AudioCtrlCmdType{2}, 7); },
         {0x15, 2, 2, 7}},
        {"AI mode", [](Device& d) { return d.cameraSetAiModeU(AiWorkModeType{3}, 1); }, {0x16, 2, 3, 1}},
        {"audio auto gain", [](Device& d) { return d.cameraSetAudioAutoGainU(1); }, {0x17, 1, 1}},
        {"LED", [](Device& d) { return d.cameraSetLedCtrlU(1); }, {0x18, 1, 1}},
        {"boot mode: mode high nibble",
         [](Device& d) { return d.cameraSetBootModeU(AiWorkModeType{2}, AiSubModeType{5}); },
         {0x19, 1, 0x25}},
        {"audio distance", [](Device& d) { return d.cameraSetAudioDistanceU(9); }, {0x1B, 1, 9}},
        {"microphone disabled inverted",
         [](Device& d) { return d.cameraSetAudioMicDisabledU(true); },
         {0x1C, 1, 0}},
        {"rename with terminating zero",
         [](Device& d) { return d.cameraDevRenameU("cam"); },
         {0x1D, 3, 'c', 'a', 'm', 0}},
    };
    // All rows share one rig on product 2, so each row has to clear what the earlier rows
    // recorded.
    auto rig = startedRig(SimLink::Usb, ZelvixWren2);
    ASSERT_TRUE(rig);
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this clear, writes from earlier rows would pile up, and the single-write check
        // would fail from the second row on.
        rig->camera->clearRecords();
        EXPECT_EQ(c.call(*rig->device), 0);
        const auto writes = statusSelectorWrites(*rig->camera);
        // ASSERT ends the whole test, not just this row, so writes[0] is never read from an empty
        // vector.
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0], xuBlockOf(c.head));
    }
}

TEST(CameraUsbBlocks, AreRefusedOffTheUsbLink) {
    // The same setter on the network link returns -1 and logs two lines. The second names the
    // setter with code 20, which is the 0x14 of the flip row above.
    auto rig = startedRig(SimLink::Net, ZelvixKiteAir);
    ASSERT_TRUE(rig);
    // The capture is created before the call so that both log lines land in it.
    LogCapture log;
    EXPECT_EQ(rig->device->cameraSetImageFlipHorizonU(1), -1);
    EXPECT_TRUE(log.contains("uvcExtSet not in uvc mode: 1", 100));
    EXPECT_TRUE(log.contains("cameraSetImageFlipHorizonU 20 failed", 100));
}

// What one USB call must leave behind; the protocol frame at `protocolWireId` must be absent unless it is the
// expected effect.
struct ControlEffect {
    ControlUnit unit;
    int property;
    // value is compared only when flags is kControlFlagManual. For an automatic row, only the flag
    // is checked.
    int32_t value;
    int32_t flags;
};
// One row of the path table. An empty block means no status-selector write may occur. An empty
// framePayload means no set frame with protocolWireId may be accepted. An empty control means the
// controls are not inspected.
struct UsbCase {
    const char* name;
    int productType;
    std::function<int(Device&)> call;
    int protocolWireId;
    std::optional<ControlEffect> control;
    std::optional<Bytes> block;
    std::optional<Bytes> framePayload;
    // Zero leaves the simulated status untouched. Any other value is written into the camera and
    // read into the device before the call.
    uint8_t statusByte0 = 0; // byte 0 of the camera's status block, read before the call
};

// The static table is built once, on first use. Paired rows show one setter taking different paths
// by product type. WDR goes as block 0x01 on product 2 but as protocol id 12 on product 3, and AGC
// goes as block 0x17 versus protocol 520.
const std::vector<UsbCase>& usbCases() {
    using namespace platform;
    // In the white-balance protocol row, bytes 0xE0, 0x15 are 5600 low byte first (0x15E0). Noise
    // reduction switched off sends level 0 whatever level is passed. The two exposure rows differ
    // only in statusByte0, which moves product 2 from the control to the protocol.
    static const std::vector<UsbCase> cases = {
        {"brightness: control on product 2",
         ZelvixWren2,
         [](Device& d) { return d.cameraSetImageBrightnessR(60); },
         177,
         ControlEffect{ControlUnit::ProcAmp, kProcAmpBrightness, 60, kControlFlagManual},
         {},
         {}},
        {"brightness: control on product 3",
         ZelvixKiteAir,
         [](Device& d) { return d.cameraSetImageBrightnessR(61); },
         177,
         ControlEffect{ControlUnit::ProcAmp, kProcAmpBrightness, 61, kControlFlagManual},
         {},
         {}},
        {"WDR: block on product 2",
         ZelvixWren2,
         [](Device& d) { return d.cameraSetWdrR(2); },
         12,
         {},
         Bytes{0x01, 1, 1},
         {}},
        {"WDR: protocol on product 3",
         ZelvixKiteAir,
         [](Device& d) { return d.cameraSetWdrR(2); },
         12,
         {},
         {},
         Bytes{2, 0, 0, 0}},
        {"white balance auto: control on product 2",
         ZelvixWren2,
         [](Device& d) { return d.cameraSetWhiteBalanceR(DevWhiteBalanceAuto, 5000); },
         130,
         ControlEffect{ControlUnit::ProcAmp, kProcAmpWhiteBalance, 5000, kControlFlagAuto},
         {},
         {}},
        {"white balance: protocol on product 3",
         ZelvixKiteAir,
         [](Device& d) { return d.cameraSetWhiteBalanceR(DevWhiteBalanceManual, 5600); },
         130,
         {},
         {},
         Bytes{0xFF, 0, 0, 0, 0xE0, 0x15, 0, 0}},
        {"face AE: block",
         ZelvixKiteAir,
         [](Device& d) { return d.cameraSetFaceAER(1); },
         138,
         {},
         Bytes{0x03, 1, 1},
         {}},
        {"AGC: block on product 2",
         ZelvixWren2,
         [](Device& d) { return d.cameraSetAudioAGCR(true); },
         520,
         {},
         Bytes{0x17, 1, 1},
         {}},
        {"AGC: protocol on product 3",
         ZelvixKiteAir,
         [](Device& d) { return d.cameraSetAudioAGCR(true); },
         520,
         {},
         {},
         Bytes{1}},
        {"noise reduction on: level",
         ZelvixWren2,
         [](Device& d) { return d.cameraSetAudioNoiseReduceR(true, 3); },
         524,
         {},
         Bytes{0x0A, 1, 3},
         {}},
        {"noise reduction off: 0",
         ZelvixWren2,
         [](Device& d) { return d.cameraSetAudioNoiseReduceR(false, 3); },
         524,
         {},
         Bytes{0x0A, 1, 0},
         {}},
        {"anti-flicker: power-line control",
         ZelvixKiteAir,
         [](Device& d) { return d.cameraSetAntiFlickR(2); },
         164,
         ControlEffect{ControlUnit::Node, camsim::kNodePowerLineFrequency, 2, kControlFlagManual},
         {},
         {}},
        {"MAE iso: gain unscaled",
         ZelvixWren2,
         [](Device& d) { return d.cameraSetMAEIsoR(4); },
         162,
         ControlEffect{ControlUnit::ProcAmp, kProcAmpGain, 4, kControlFlagManual},
         {},
         {}},
        {"PAE EV bias: backlight compensation",
         ZelvixWren2,
         [](Device& d) { return d.cameraSetPAEEvBiasR(2); },
         148,
         ControlEffect{ControlUnit::ProcAmp, kProcAmpBacklightCompensation, 2, kControlFlagManual},
         {},
         {}},
        // Shutter code 29 is USB exposure value -6.
        {"exposure: control on product 2 below status 31",
         ZelvixWren2,
         [](Device& d) { return d.cameraSetExposureAbsolute(29, false); },
         166,
         ControlEffect{ControlUnit::CameraControl, kCamCtrlExposure, -6, kControlFlagManual},
         {},
         {}},
        // Manual is mode byte 1; code 29 is denominator 125.
        {"exposure: protocol on product 2 from status 31",
         ZelvixWren2,
         [](Device& d) { return d.cameraSetExposureAbsolute(29, false); },
         166,
         {},
         {},
         Bytes{1, 0x7D, 0, 0, 0},
         31},
        {"focus: control on product 2",
         ZelvixWren2,
         [](Device& d) { return d.cameraSetFocusAbsolute(40, false); },
         212,
         ControlEffect{ControlUnit::CameraControl, kCamCtrlFocus, 40, kControlFlagManual},
         {},
         {}},
        // Ratio 2 over the control's range 100..400 is position 400.
        {"zoom ratio: control",
         ZelvixWren2,
         [](Device& d) { return d.cameraSetZoomAbsoluteR(2.0f); },
         101,
         ControlEffect{ControlUnit::CameraControl, kCamCtrlZoom, 400, kControlFlagManual},
         {},
         {}},
    };
    return cases;
}

// Each row starts a fresh rig, so control values and status set by one row cannot carry into the
// next, unlike the shared rig of the block test.
TEST(CameraUsbAlternatives, TakeTheirPathOnlyWhereTheRowSays) {
    for (const UsbCase& c : usbCases()) {
        SCOPED_TRACE(c.name);
        auto rig = startedRig(SimLink::Usb, c.productType);
        ASSERT_TRUE(rig);
        Device& dev = *rig->device;
        // The edit changes only the simulator. cameraGetCameraStatusU is what brings the byte into
        // the device, and the clear that follows keeps the status read's own traffic out of the
        // checks below.
        if (c.statusByte0) {
            rig->camera->editStatusBlock([&](camsim::StatusBlock& b) { b[0] = c.statusByte0; });
            CameraStatus status;
            ASSERT_EQ(dev.cameraGetCameraStatusU(status), 0);
            rig->camera->clearRecords();
        }
        EXPECT_EQ(c.call(dev), 0);
        // A payload row requires the frame to have been sent with exactly those bytes. Every other
        // row requires zero accepted set frames at that id, meaning the call took no protocol
        // fallback.
        if (c.framePayload) {
            const auto payload = payloadAt(*rig->camera, c.protocolWireId);
            ASSERT_TRUE(payload);
            EXPECT_EQ(*payload, *c.framePayload);
        } else {
            EXPECT_EQ(acceptedAt(*rig->camera, kCameraWireSet, c.protocolWireId), 0u);
        }
        const auto writes = statusSelectorWrites(*rig->camera);
        if (c.block) {
            ASSERT_EQ(writes.size(), 1u);
            EXPECT_EQ(writes[0], xuBlockOf(*c.block));
        } else {
            EXPECT_TRUE(writes.empty());
        }
        if (c.control) {
            const auto state = rig->camera->controls().state(c.control->unit, c.control->property);
            ASSERT_TRUE(state);
            EXPECT_EQ(state->flags, c.control->flags);
            // The automatic white-balance row carries 5000, but that value is never compared.
            if (c.control->flags == kControlFlagManual) {
                EXPECT_EQ(state->value, c.control->value);
            }
        }
    }
}

// The controls are preset in the simulator, and each getter must read them back. The wire ids
// checked at the end are each one below the setter ids used in usbCases (162, 148, 130, 166), and
// none of them may have been accepted.
TEST(CameraUsbAlternatives, GettersReadTheStandardControls) {
    using namespace platform;
    auto rig = startedRig(SimLink::Usb, ZelvixWren2);
    ASSERT_TRUE(rig);
    Device& dev = *rig->device;
    camsim::UvcControls& controls = rig->camera->controls();
    ASSERT_EQ(controls.set(ControlUnit::ProcAmp, kProcAmpBrightness, 33, kControlFlagManual), 0);
    ASSERT_EQ(controls.set(ControlUnit::ProcAmp, kProcAmpGain, 7, kControlFlagManual), 0);
    ASSERT_EQ(controls.set(ControlUnit::CameraControl, kCamCtrlExposure, -6, kControlFlagManual), 0);

    int brightness = 0, iso = 0, evBias = 0, wbValue = 0, code = 0;
    DevWhiteBalanceType wbType = DevWhiteBalanceManual;
    bool autoExposure = true;
    EXPECT_EQ(dev.cameraGetImageBrightnessR(brightness), 0);
    EXPECT_EQ(brightness, 33);
    EXPECT_EQ(dev.cameraGetMAEIsoR(iso), 0);
    EXPECT_EQ(iso, 7);
    // Backlight compensation has no automatic mode, so its getter never reports -1; white balance starts
    // automatic.
    EXPECT_EQ(dev.cameraGetPAEEvBiasR(evBias), 0);
    // No preset is made for backlight compensation, so this 1 is the simulator's starting value.
    EXPECT_EQ(evBias, 1);
    EXPECT_EQ(dev.cameraGetWhiteBalanceR(wbType, wbValue), 0);
    EXPECT_EQ(wbType, DevWhiteBalanceAuto);
    EXPECT_EQ(wbValue, 5000);
    EXPECT_EQ(dev.cameraGetExposureAbsolute(code, autoExposure), 0);
    // Exposure -6 reads back as code 29, the inverse of the setter row's mapping.
    EXPECT_EQ(code, 29);
    EXPECT_FALSE(autoExposure);
    for (int wireId : {161, 147, 129, 165})
        EXPECT_EQ(acceptedAt(*rig->camera, kCameraWireSet, wireId), 0u) << wireId;
}

// From status byte 31 on, product type 2 asks the camera (ids 6 and 7) instead of the exposure control;
// camsim answers automatic at 1/100 s, and the range 1/1 .. 1/4000 s, default 1/100 s, step 1.
TEST(CameraUsbAlternatives, ExposureOfProduct2FromStatus31AsksTheCamera) {
    auto rig = startedRig(SimLink::Usb, ZelvixWren2);
    ASSERT_TRUE(rig);
    Device& dev = *rig->device;
    // The device decides on the status it has read, so byte 31 must go through
    // cameraGetCameraStatusU before the exposure calls.
    rig->camera->editStatusBlock([](camsim::StatusBlock& b) { b[0] = 31; });
    CameraStatus status;
    ASSERT_EQ(dev.cameraGetCameraStatusU(status), 0);

    int code = 0;
    bool autoExposure = false;
    EXPECT_EQ(dev.cameraGetExposureAbsolute(code, autoExposure), 0);
    EXPECT_EQ(code, 28);
    EXPECT_TRUE(autoExposure);
    // Exactly one id-165 frame shows that the getter asked the camera instead of reading the
    // exposure control.
    EXPECT_EQ(acceptedAt(*rig->camera, kCameraWireSet, 165), 1u);

    UvcParamRange range;
    EXPECT_EQ(dev.cameraGetRangeExposureAbsolute(range), 0);
    EXPECT_EQ(range.min, 10);
    EXPECT_EQ(range.max, 44);
    EXPECT_EQ(range.def, 28);
    EXPECT_EQ(range.step, 1);
    EXPECT_TRUE(range.valid);
    // Kept once valid.
    EXPECT_EQ(dev.cameraGetRangeExposureAbsolute(range), 0);
    // The range frame (id 167) is counted once after two calls, so once valid, the range is
    // answered from the device without asking again.
    EXPECT_EQ(acceptedAt(*rig->camera, kCameraWireSet, 167), 1u);
}

} // namespace
} // namespace korvel::test

namespace korvel::test {
namespace {

// The camera's ranges: pan -170..170, tilt -30..90, relative (speed) ranges -10..10, zoom 100..400. An
// absolute move used to be cut to the speed ranges, and a zoom ratio read back as its percentage.
TEST(CameraUsbAlternatives, AbsoluteMovesAndZoomReachTheWholeRange) {
    // Pan and tilt fractions scale by the positive limits 170 and 90. So -0.5 gives -85, and -0.2
    // gives -18 rather than -6, and -2.0 and -3.0 are clamped to the minimums -170 and -30.
    auto rig = startedRig(SimLink::Usb, ZelvixWren2);
    ASSERT_TRUE(rig);
    Device& dev = *rig->device;
    camsim::UvcControls& controls = rig->camera->controls();
    struct Move {
        double pan, tilt;
        std::pair<int32_t, int32_t> position;
    };
    for (const Move& m :
         {Move{1.0, 1.0, {170, 90}}, Move{-0.5, -0.2, {-85, -18}}, Move{-2.0, -3.0, {-170, -30}}}) {
        EXPECT_EQ(dev.cameraSetPanTiltAbsolute(m.pan, m.tilt), 0) << m.pan << " " << m.tilt;
        EXPECT_EQ(controls.panTiltPosition(), m.position) << m.pan << " " << m.tilt;
    }
    // A move the camera refuses fails, and says so.
    controls.setInterfaces(true, true, true, false);
    EXPECT_EQ(dev.cameraSetPanTiltAbsolute(0.5, 0.5), -1);
    EXPECT_EQ(controls.panTiltPosition(), (std::pair<int32_t, int32_t>{-170, -30}));
    // The flags are restored so the zoom calls below run on a working camera.
    controls.setInterfaces(true, true, true, true);

    for (float ratio : {1.0f, 1.5f, 2.0f}) {
        ASSERT_EQ(dev.cameraSetZoomAbsoluteR(ratio), 0);
        float got = 0;
        ASSERT_EQ(dev.cameraGetZoomAbsoluteR(got), 0);
        // 1/300 is one position step over the 300-wide zoom range 100..400, plus a small float
        // margin.
        EXPECT_NEAR(got, ratio, 1.0 / 300 + 1e-4);
    }
}

} // namespace
} // namespace korvel::test

namespace korvel::test {
namespace {

TEST(CameraUsbAlternatives, AutomaticBacklightCompensationFailsCleanly) {
    // A UVC camera has no automatic backlight compensation: -1 ("automatic") is refused and changes nothing.
    auto rig = startedRig(SimLink::Usb, ZelvixWren2);
    ASSERT_TRUE(rig);
    Device& dev = *rig->device;
    LogCapture log;
    // -1 means automatic, which this control refuses: the call returns -1 and logs the failure.
    EXPECT_EQ(dev.cameraSetPAEEvBiasR(-1), -1);
    EXPECT_TRUE(log.containsFragment("VideoProcAmp_BacklightCompensation failed"));
    const auto state =
        rig->camera->controls().state(ControlUnit::ProcAmp, platform::kProcAmpBacklightCompensation);
    ASSERT_TRUE(state);
    // The flag stays manual and the getter still returns 1, the starting value, so the refused
    // call wrote nothing.
    EXPECT_EQ(state->flags, kControlFlagManual);
    int value = -1;
    EXPECT_EQ(dev.cameraGetPAEEvBiasR(value), 0);
    EXPECT_EQ(value, 1);
}

} // namespace
} // namespace korvel::test
