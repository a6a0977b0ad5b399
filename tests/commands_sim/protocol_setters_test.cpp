// Protocol setters through Device against a network camera of product type 3: the wire id the camera sees
// (camera set 1 → wire set 2) and the payload bytes, both worked out by hand.
#include <gtest/gtest.h>

#include "command_rig.h"

namespace korvel::test {
namespace {

// One setter check: call must return 0, and the camera must then accept a frame at (set 2, wireId)
// whose payload equals payload byte for byte.
struct SetterCase {
    const char* name;
    std::function<int(Device&)> call;
    int wireId;
    Bytes payload;
};

// Data bytes 1..16, so that the HDMI row can list the expected wire bytes directly.
HdmiInfo hdmiSample() {
    HdmiInfo info;
    for (unsigned char k = 0; k < 16; ++k)
        info.data[k] = static_cast<unsigned char>(k + 1);
    // Four distinct bytes make the byte order visible: the setter must send 0x44 first.
    info.value = 0x11223344;
    return info;
}

// Sets only data[0], data[15], value and flag; scheduledBytes expects every other data byte to be
// zero.
DevScheduledInfo scheduledSample(unsigned char first) {
    DevScheduledInfo info;
    info.data[0] = first;
    // A marked last data byte shows that all 16 data bytes are sent before the value.
    info.data[15] = 0xEE;
    info.value = 0x0A0B0C0D;
    info.flag = 1;
    return info;
}

// 16 bytes, the value little-endian, the flag.
Bytes scheduledBytes(uint8_t first) {
    // value 0x0A0B0C0D little-endian is 0D 0C 0B 0A, and the flag 1 closes the 21 bytes.
    return {first, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xEE, 0x0D, 0x0C, 0x0B, 0x0A, 0x01};
}

// Most setters send a 32-bit little-endian value; bools passed to the widened setters go as four
// bytes, while AE lock and AGC send one byte. Several rows share a wire id (643, 672, 148, 101,
// 216), which is why the test clears camsim's records before each row.
const std::vector<SetterCase>& setterCases() {
    // Worked encodings: brightness -2 is FE FF FF FF; MAE iso 4 becomes 400 = 0x190, sent as 90
    // 01; white balance 5600 = 0x15E0 follows a zero type; zoom with speed sends speed 5 and then
    // position 300 = 0x12C; zoom relative sends two 32-bit values and then two single bool bytes;
    // ROI floats go as IEEE 754 little-endian, 0.5 = 0x3F000000, 0.25 = 0x3E800000, 1.0 =
    // 0x3F800000, -2.0 = 0xC0000000; volume -3 is the 16-bit FD FF.
    static const std::vector<SetterCase> cases = {
        // Image
        {"brightness",
         [](Device& d) { return d.cameraSetImageBrightnessR(-2); },
         177,
         {0xFE, 0xFF, 0xFF, 0xFF}},
        {"contrast", [](Device& d) { return d.cameraSetImageContrastR(60); }, 179, {0x3C, 0, 0, 0}},
        {"hue", [](Device& d) { return d.cameraSetImageHueR(5); }, 181, {5, 0, 0, 0}},
        {"saturation", [](Device& d) { return d.cameraSetImageSaturationR(7); }, 183, {7, 0, 0, 0}},
        {"sharpness", [](Device& d) { return d.cameraSetImageSharpR(9); }, 185, {9, 0, 0, 0}},
        {"style", [](Device& d) { return d.cameraSetImageStyleR(DevImageStyle{3}); }, 187, {3, 0, 0, 0}},
        {"mirror flip", [](Device& d) { return d.cameraSetMirrorFlipR(1); }, 97, {1, 0, 0, 0}},
        {"rotation", [](Device& d) { return d.cameraSetRotationDegree(180); }, 99, {0xB4, 0, 0, 0}},
        {"wdr", [](Device& d) { return d.cameraSetWdrR(2); }, 12, {2, 0, 0, 0}},
        {"white balance",
         [](Device& d) { return d.cameraSetWhiteBalanceR(DevWhiteBalanceAuto, 5600); },
         130,
         {0, 0, 0, 0, 0xE0, 0x15, 0, 0}},
        {"anti-flicker", [](Device& d) { return d.cameraSetAntiFlickR(2); }, 164, {2, 0, 0, 0}},
        // Exposure
        {"exposure mode", [](Device& d) { return d.cameraSetExposureModeR(2); }, 145, {2, 0, 0, 0}},
        {"MAE shutter", [](Device& d) { return d.cameraSetMAEShutterR(30); }, 158, {0x1E, 0, 0, 0}},
        {"SAE shutter", [](Device& d) { return d.cameraSetSAEShutterR(31); }, 152, {0x1F, 0, 0, 0}},
        {"MAE iso x100", [](Device& d) { return d.cameraSetMAEIsoR(4); }, 162, {0x90, 0x01, 0, 0}},
        {"ISO limit",
         [](Device& d) { return d.cameraSetISOLimitR(100, 6400); },
         134,
         {0x64, 0, 0, 0, 0x00, 0x19, 0, 0}},
        {"MAE aperture",
         [](Device& d) { return d.cameraSetMAEApertureR(DevAEApertureType{3}); },
         160,
         {3, 0, 0, 0}},
        {"AAE aperture",
         [](Device& d) { return d.cameraSetAAEApertureR(DevAEApertureType{4}); },
         156,
         {4, 0, 0, 0}},
        {"AAE EV bias",
         [](Device& d) { return d.cameraSetAAEEvBiasR(DevAEEvBiasType{5}); },
         154,
         {5, 0, 0, 0}},
        {"SAE EV bias",
         [](Device& d) { return d.cameraSetSAEEvBiasR(DevAEEvBiasType{6}); },
         150,
         {6, 0, 0, 0}},
        // Application EV 8 is wire 17; an unknown value goes as the first pair's wire 0.
        {"PAE EV bias", [](Device& d) { return d.cameraSetPAEEvBiasR(8); }, 148, {0x11, 0, 0, 0}},
        {"PAE EV bias unknown", [](Device& d) { return d.cameraSetPAEEvBiasR(77); }, 148, {0, 0, 0, 0}},
        {"AE lock", [](Device& d) { return d.cameraSetAELockR(true); }, 136, {1}},
        {"face AE", [](Device& d) { return d.cameraSetFaceAER(1); }, 138, {1, 0, 0, 0}},
        // Focus and zoom
        {"auto focus mode",
         [](Device& d) { return d.cameraSetAutoFocusModeR(DevAutoFocusManual); },
         209,
         {3, 0, 0, 0}},
        {"focus position", [](Device& d) { return d.cameraSetFocusPosR(250); }, 212, {0xFA, 0, 0, 0}},
        {"AFC track mode",
         [](Device& d) { return d.cameraSetAFCTrackModeR(DevAFCType{2}); },
         216,
         {2, 0, 0, 0}},
        {"face focus widened", [](Device& d) { return d.cameraSetFaceFocusR(true); }, 216, {1, 0, 0, 0}},
        {"zoom with speed: speed first",
         [](Device& d) { return d.cameraSetZoomWithSpeedAbsoluteR(300, 5); },
         101,
         {5, 0, 0, 0, 0x2C, 0x01, 0, 0}},
        {"zoom relative",
         [](Device& d) { return d.cameraSetZoomWithSpeedRelativeR(1, 2, true, false); },
         102,
         {1, 0, 0, 0, 2, 0, 0, 0, 1, 0}},
        {"zoom stop", [](Device& d) { return d.cameraSetZoomStopR(); }, 103, {}},
        // Ratio 2 is position ((2 - 1) * 3 + 1) * 100 = 400 at speed 0.
        {"zoom ratio",
         [](Device& d) { return d.cameraSetZoomAbsoluteR(2.0f); },
         101,
         {0, 0, 0, 0, 0x90, 0x01, 0, 0}},
        {"ROI target",
         [](Device& d) { return d.cameraSetRoiTarget(1, 2, 0.5f, 0.25f, 1.0f, -2.0f); },
         104,
         {1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0x3F, 0, 0, 0x80, 0x3E, 0, 0, 0x80, 0x3F, 0, 0, 0, 0xC0}},
        // Audio
        {"volume", [](Device& d) { return d.cameraSetAudioVolumeR(-3); }, 516, {0xFD, 0xFF}},
        {"VQE type", [](Device& d) { return d.cameraSetAudioVQETypeR(DevAudioVQEType{2}); }, 518, {2}},
        {"AGC", [](Device& d) { return d.cameraSetAudioAGCR(true); }, 520, {1}},
        {"noise reduction",
         [](Device& d) { return d.cameraSetAudioNoiseReduceR(true, 3); },
         524,
         {1, 3, 0, 0, 0}},
        {"aux input",
         [](Device& d) { return d.cameraSetAudioAuxInputTypeR(DevAudioAuxInputType{1}); },
         545,
         {1}},
        {"audio source", [](Device& d) { return d.cameraSetAudioSourceR(2); }, 549, {2}},
        {"source mute", [](Device& d) { return d.cameraSetAudioSourceMuteR(true); }, 552, {1}},
        // Recording, photos, streaming
        {"take photos", [](Device& d) { return d.cameraSetTakePhotosR(1, 3); }, 4, {1, 0, 0, 0, 3, 0, 0, 0}},
        {"video record",
         [](Device& d) { return d.cameraSetVideoRecordR(1, 0); },
         5,
         {1, 0, 0, 0, 0, 0, 0, 0}},
        {"time-lapse delay", [](Device& d) { return d.cameraSetDelayTimeInTimelapse(10); }, 8, {10, 0, 0, 0}},
        {"time-lapse cancel", [](Device& d) { return d.cameraSetCancelDelayActionInTimelapse(); }, 10, {}},
        {"photo quality", [](Device& d) { return d.cameraSetPhotoQualityR(90); }, 23, {0x5A, 0, 0, 0}},
        {"photo format", [](Device& d) { return d.cameraSetPhotoFormatR(1); }, 25, {1, 0, 0, 0}},
        {"record resolution",
         [](Device& d) { return d.cameraSetRecordResolutionR(DevVideoResType{4}); },
         33,
         {4, 0, 0, 0}},
        {"split size",
         [](Device& d) { return d.cameraSetRecordSplitSizeR(DevVideoSplitSizeType{2}); },
         41,
         {2, 0, 0, 0}},
        {"main encoder",
         [](Device& d) { return d.cameraSetMainVideoEncoderFormatR(DevVideoEncoderFormat{1}); },
         47,
         {1, 0, 0, 0}},
        {"main bitrate",
         [](Device& d) { return d.cameraSetMainVideoBitrateLevelR(DevVideoBitLevelType{3}); },
         50,
         {3, 0, 0, 0}},
        {"KCP preview",
         [](Device& d) { return d.cameraSetKcpPreviewResolutionR(DevVideoResType{2}); },
         65,
         {2, 0, 0, 0}},
        {"NDI/RTSP resolution",
         [](Device& d) { return d.cameraSetNdiRtspResolutionR(DevVideoResType{3}); },
         68,
         {3, 0, 0, 0}},
        {"NDI/RTSP bitrate",
         [](Device& d) { return d.cameraSetNdiRtspBitrateLevelR(DevVideoBitLevelType{1}); },
         71,
         {1, 0, 0, 0}},
        {"NDI/RTSP encoder",
         [](Device& d) { return d.cameraSetNdiRtspEncoderFormatR(DevVideoEncoderFormat{0}); },
         74,
         {0, 0, 0, 0}},
        {"NDI or RTSP",
         [](Device& d) { return d.cameraSetSelectNdiOrRtspR(RtspOrNdiRtsp); },
         77,
         {2, 0, 0, 0}},
        {"boot NDI widened", [](Device& d) { return d.cameraSetBootNdiEnabledR(true); }, 79, {1, 0, 0, 0}},
        {"HDMI block",
         [](Device& d) { return d.cameraSetHdmiInfoR(hdmiSample()); },
         108,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0x44, 0x33, 0x22, 0x11}},
        {"watermark widened",
         [](Device& d) { return d.cameraSetWatermarkAttributeR(true); },
         110,
         {1, 0, 0, 0}},
        {"SD card format: type sign-extended",
         [](Device& d) {
             // Filesystem type -1 becomes eight 0xFF bytes; the 64-bit value 0x0102030405060708
             // follows, least significant byte first.
             return d.cameraSetSDCardFormatR(DevSDCardFilesystemType{-1}, 0x0102030405060708ull);
         },
         401,
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 8, 7, 6, 5, 4, 3, 2, 1}},
        // Power, time, system
        {"factory settings", [](Device& d) { return d.cameraSetFactorySettingsR(); }, 672, {}},
        {"restore factory settings",
         [](Device& d) { return d.cameraSetRestoreFactorySettingsR(); },
         672,
         {1}},
        {"run status 1 is 0",
         [](Device& d) { return d.cameraSetDevRunStatusR(DevStatus{1}); },
         643,
         {0, 0, 0, 0}},
        {"run status other is 1",
         [](Device& d) { return d.cameraSetDevRunStatusR(DevStatus{5}); },
         643,
         {1, 0, 0, 0}},
        {"power action",
         [](Device& d) { return d.cameraSetPowerCtrlActionR(DevPowerCtrlActionType{1}); },
         643,
         {1, 0, 0, 0}},
        {"boot status",
         [](Device& d) { return d.cameraSetBootStatus(true, 1, 2, 3); },
         15,
         {1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}},
        {"USB mode", [](Device& d) { return d.cameraSetUSBModeR(DevUSBModeType{2}); }, 386, {2, 0, 0, 0}},
        {"system time",
         [](Device& d) { return d.cameraSetSystemTimeR(0x65000000, 500000, -8); },
         642,
         {0, 0, 0, 0x65, 0x20, 0xA1, 0x07, 0, 0xF8, 0xFF, 0xFF, 0xFF}},
        {"auto sleep", [](Device& d) { return d.cameraSetAutoSleepTimeR(600); }, 647, {0x58, 0x02, 0, 0}},
        {"USB plug",
         [](Device& d) { return d.cameraSetUsbPlugEnabledR(DevUsbPlugStatus{1}); },
         653,
         {1, 0, 0, 0}},
        {"scheduled sleep", [](Device& d) { return d.cameraSetScheduledSleepR(scheduledSample(7)); }, 655,
         scheduledBytes(7)},
        {"scheduled resume", [](Device& d) { return d.cameraSetScheduledResumeR(scheduledSample(9)); }, 657,
         scheduledBytes(9)},
        {"prepare log (product type 3)", [](Device& d) { return d.cameraSetPrepareLogR(); }, 680, {}},
    };
    // The reference points at the function-local static, so the table is built on the first call
    // only.
    return cases;
}

// Every row runs against one started network rig, in table order. The run-status rows show the
// mapping: DevStatus 1 goes as 0 and status 5 as 1, both at 643 like the power action.
TEST(CameraSetters, ReachTheCameraWithTheirWireIdAndBytes) {
    auto rig = startedRig(SimLink::Net, ZelvixKiteAir);
    ASSERT_TRUE(rig);
    for (const SetterCase& c : setterCases()) {
        SCOPED_TRACE(c.name);
        // Without clearing, payloadAt could return an earlier row's frame at a shared wire id such
        // as 643 or 216.
        rig->camera->clearRecords();
        EXPECT_EQ(c.call(*rig->device), 0);
        // payloadAt waits up to its frame timeout for the frame to arrive.
        const auto payload = payloadAt(*rig->camera, c.wireId);
        // ASSERT ends the whole test at the first row whose frame never arrives, so the rows after
        // it do not run.
        ASSERT_TRUE(payload) << "nothing at wire id " << c.wireId;
        EXPECT_EQ(*payload, c.payload);
    }
}

} // namespace
} // namespace korvel::test
