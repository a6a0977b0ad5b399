// Every protocol setter of the camera group, off the USB link: the request it hands the engine, with payload
// bytes worked out by hand from the operation tables (little-endian).
#include <gtest/gtest.h>

#include "support/fake_target.h"
#include "korvel/commands/camera_commands.h"

namespace korvel {
namespace {

using Bytes = std::vector<uint8_t>;

// One row of the table: name labels the failure trace and must begin with the operation name that
// the engine row carries. call runs one setter on a fresh CameraCommands. cmdId and payload are
// the command id and the exact wire bytes that this setter is expected to hand over.
struct SetterCase {
    const char* name;
    // Returns the setter's status. The tests expect 0 when the engine accepts and -1 when it
    // refuses.
    std::function<int(CameraCommands&)> call;
    uint16_t cmdId;
    Bytes payload;
};

// HDMI argument with marker bytes at both ends of data and a value whose four bytes all differ, so
// a swapped byte order or a shifted offset in the encoding shows up as a byte mismatch.
const HdmiInfo kHdmi = [] {
    HdmiInfo h;
    h.data[0] = 0xA1;
    h.data[15] = 0xAF;
    h.value = 0x01020304;
    return h;
}();
// Schedule argument with one nonzero data byte, a value and a flag, each at a different position,
// so misplacing any field in the 21-byte encoding is caught.
const DevScheduledInfo kSchedule = [] {
    DevScheduledInfo s;
    s.data[1] = 0x11;
    s.value = 7;
    s.flag = 1;
    return s;
}();
// Expected encoding of kHdmi: the 16 data bytes, then value lowest byte first at 16..19, so
// 0x01020304 becomes 04 03 02 01, 20 bytes in all.
Bytes hdmiBytes() {
    Bytes b(20, 0);
    b[0] = 0xA1, b[15] = 0xAF, b[16] = 4, b[17] = 3, b[18] = 2, b[19] = 1;
    return b;
}
// Expected encoding of kSchedule: 16 data bytes with 0x11 at offset 1, the value 7 as four bytes
// at 16..19, and the one-byte flag at 20, 21 bytes in all.
Bytes scheduleBytes() {
    Bytes b(21, 0);
    b[1] = 0x11, b[16] = 7, b[20] = 1;
    return b;
}

// Built once as a function-local static and shared by both tests. Some rows expect a wire value
// other than the argument: MAE ISO 4 is sent as 400 (0x190, bytes 90 01), and run status 1 goes as
// 0 while 4 goes as 1. Two rows share cmdId 1 and differ only in payload: factory settings sends
// nothing, restore sends {1}.
const std::vector<SetterCase>& setterCases() {
    // Multi-byte values are two's complement, lowest byte first: contrast -2 is FE FF FF FF, white
    // balance 5000 is 0x1388 giving 88 13, focus 300 is 2C 01, auto sleep 600 is 58 02, and system
    // time -5 is FB FF FF FF. Floats go as IEEE-754 singles, so 1.0f is 00 00 80 3F and -2.0f is
    // 00 00 00 C0. Widths vary per operation: audio volume is two bytes, noise reduce is a
    // one-byte flag before a four-byte level (01 01 02 00 00), and zoom stop sends no bytes.
    static const std::vector<SetterCase> cases = {
        {"cameraSetImageBrightnessR",
         [](CameraCommands& c) { return c.cameraSetImageBrightnessR(50); },
         79,
         {50, 0, 0, 0}},
        {"cameraSetImageContrastR",
         [](CameraCommands& c) { return c.cameraSetImageContrastR(-2); },
         80,
         {0xFE, 0xFF, 0xFF, 0xFF}},
        {"cameraSetImageHueR",
         [](CameraCommands& c) { return c.cameraSetImageHueR(0x0102); },
         81,
         {2, 1, 0, 0}},
        {"cameraSetImageSaturationR",
         [](CameraCommands& c) { return c.cameraSetImageSaturationR(3); },
         82,
         {3, 0, 0, 0}},
        {"cameraSetImageSharpR",
         [](CameraCommands& c) { return c.cameraSetImageSharpR(4); },
         83,
         {4, 0, 0, 0}},
        {"cameraSetImageStyleR",
         [](CameraCommands& c) { return c.cameraSetImageStyleR(DevImageStyle(5)); },
         78,
         {5, 0, 0, 0}},
        {"cameraSetMirrorFlipR",
         [](CameraCommands& c) { return c.cameraSetMirrorFlipR(1); },
         41,
         {1, 0, 0, 0}},
        {"cameraSetRotationDegree",
         [](CameraCommands& c) { return c.cameraSetRotationDegree(180); },
         43,
         {180, 0, 0, 0}},
        {"cameraSetWdrR", [](CameraCommands& c) { return c.cameraSetWdrR(2); }, 15, {2, 0, 0, 0}},
        {"cameraSetWhiteBalanceR",
         [](CameraCommands& c) { return c.cameraSetWhiteBalanceR(DevWhiteBalanceType(1), 5000); },
         54,
         {1, 0, 0, 0, 0x88, 0x13, 0, 0}},
        {"cameraSetAntiFlickR", [](CameraCommands& c) { return c.cameraSetAntiFlickR(2); }, 77, {2, 0, 0, 0}},
        {"cameraSetExposureModeR",
         [](CameraCommands& c) { return c.cameraSetExposureModeR(2); },
         63,
         {2, 0, 0, 0}},
        {"cameraSetMAEShutterR",
         [](CameraCommands& c) { return c.cameraSetMAEShutterR(30); },
         73,
         {30, 0, 0, 0}},
        {"cameraSetSAEShutterR",
         [](CameraCommands& c) { return c.cameraSetSAEShutterR(31); },
         68,
         {31, 0, 0, 0}},
        {"cameraSetMAEIsoR", [](CameraCommands& c) { return c.cameraSetMAEIsoR(4); }, 76, {0x90, 0x01, 0, 0}},
        {"cameraSetISOLimitR",
         [](CameraCommands& c) { return c.cameraSetISOLimitR(100, 0x10000); },
         57,
         {100, 0, 0, 0, 0, 0, 1, 0}},
        {"cameraSetMAEApertureR",
         [](CameraCommands& c) { return c.cameraSetMAEApertureR(DevAEApertureType(6)); },
         74,
         {6, 0, 0, 0}},
        {"cameraSetAAEApertureR",
         [](CameraCommands& c) { return c.cameraSetAAEApertureR(DevAEApertureType(7)); },
         71,
         {7, 0, 0, 0}},
        {"cameraSetAAEEvBiasR",
         [](CameraCommands& c) { return c.cameraSetAAEEvBiasR(DevAEEvBiasType(8)); },
         70,
         {8, 0, 0, 0}},
        {"cameraSetSAEEvBiasR",
         [](CameraCommands& c) { return c.cameraSetSAEEvBiasR(DevAEEvBiasType(9)); },
         66,
         {9, 0, 0, 0}},
        // Application EV 8 is wire 17; an application value without a pair sends the first pair's wire value
        // 0.
        {"cameraSetPAEEvBiasR",
         [](CameraCommands& c) { return c.cameraSetPAEEvBiasR(8); },
         65,
         {17, 0, 0, 0}},
        {"cameraSetPAEEvBiasR unknown",
         [](CameraCommands& c) { return c.cameraSetPAEEvBiasR(42); },
         65,
         {0, 0, 0, 0}},
        {"cameraSetAELockR", [](CameraCommands& c) { return c.cameraSetAELockR(true); }, 59, {1}},
        {"cameraSetFaceAER", [](CameraCommands& c) { return c.cameraSetFaceAER(1); }, 61, {1, 0, 0, 0}},
        {"cameraSetAutoFocusModeR",
         [](CameraCommands& c) { return c.cameraSetAutoFocusModeR(DevAutoFocusManual); },
         85,
         {3, 0, 0, 0}},
        {"cameraSetFocusPosR",
         [](CameraCommands& c) { return c.cameraSetFocusPosR(300); },
         87,
         {0x2C, 0x01, 0, 0}},
        {"cameraSetAFCTrackModeR",
         [](CameraCommands& c) { return c.cameraSetAFCTrackModeR(DevAFCType(2)); },
         89,
         {2, 0, 0, 0}},
        {"cameraSetFaceFocusR",
         [](CameraCommands& c) { return c.cameraSetFaceFocusR(true); },
         3,
         {1, 0, 0, 0}},
        // Speed first, zoom second.
        {"cameraSetZoomWithSpeedAbsoluteR",
         [](CameraCommands& c) { return c.cameraSetZoomWithSpeedAbsoluteR(250, 3); },
         45,
         {3, 0, 0, 0, 250, 0, 0, 0}},
        {"cameraSetZoomWithSpeedRelativeR",
         [](CameraCommands& c) { return c.cameraSetZoomWithSpeedRelativeR(1, 2, true, false); },
         46,
         {1, 0, 0, 0, 2, 0, 0, 0, 1, 0}},
        {"cameraSetZoomStopR", [](CameraCommands& c) { return c.cameraSetZoomStopR(); }, 47, {}},
        {"cameraSetRoiTarget",
         [](CameraCommands& c) { return c.cameraSetRoiTarget(1, -1, 1.0f, 0.5f, 2.0f, -2.0f); },
         48,
         {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x3F, 0, 0, 0, 0x40, 0, 0, 0, 0xC0}},
        {"cameraSetAudioVolumeR",
         [](CameraCommands& c) { return c.cameraSetAudioVolumeR(-3); },
         91,
         {0xFD, 0xFF}},
        {"cameraSetAudioVQETypeR",
         [](CameraCommands& c) { return c.cameraSetAudioVQETypeR(DevAudioVQEType(2)); },
         93,
         {2}},
        {"cameraSetAudioAGCR", [](CameraCommands& c) { return c.cameraSetAudioAGCR(true); }, 95, {1}},
        {"cameraSetAudioNoiseReduceR",
         [](CameraCommands& c) { return c.cameraSetAudioNoiseReduceR(true, 0x0201); },
         97,
         {1, 1, 2, 0, 0}},
        {"cameraSetAudioAuxInputTypeR",
         [](CameraCommands& c) { return c.cameraSetAudioAuxInputTypeR(DevAudioAuxInputType(1)); },
         99,
         {1}},
        {"cameraSetAudioSourceR", [](CameraCommands& c) { return c.cameraSetAudioSourceR(2); }, 101, {2}},
        {"cameraSetAudioSourceMuteR",
         [](CameraCommands& c) { return c.cameraSetAudioSourceMuteR(true); },
         103,
         {1}},
        {"cameraSetTakePhotosR",
         [](CameraCommands& c) { return c.cameraSetTakePhotosR(1, 2); },
         8,
         {1, 0, 0, 0, 2, 0, 0, 0}},
        {"cameraSetVideoRecordR",
         [](CameraCommands& c) { return c.cameraSetVideoRecordR(3, 4); },
         9,
         {3, 0, 0, 0, 4, 0, 0, 0}},
        {"cameraSetDelayTimeInTimelapse",
         [](CameraCommands& c) { return c.cameraSetDelayTimeInTimelapse(10); },
         10,
         {10, 0, 0, 0}},
        {"cameraSetCancelDelayActionInTimelapse",
         [](CameraCommands& c) { return c.cameraSetCancelDelayActionInTimelapse(); },
         12,
         {}},
        {"cameraSetPhotoQualityR",
         [](CameraCommands& c) { return c.cameraSetPhotoQualityR(90); },
         19,
         {90, 0, 0, 0}},
        {"cameraSetPhotoFormatR",
         [](CameraCommands& c) { return c.cameraSetPhotoFormatR(1); },
         20,
         {1, 0, 0, 0}},
        {"cameraSetRecordResolutionR",
         [](CameraCommands& c) { return c.cameraSetRecordResolutionR(DevVideoResType(4)); },
         21,
         {4, 0, 0, 0}},
        {"cameraSetRecordSplitSizeR",
         [](CameraCommands& c) { return c.cameraSetRecordSplitSizeR(DevVideoSplitSizeType(2)); },
         23,
         {2, 0, 0, 0}},
        {"cameraSetMainVideoEncoderFormatR",
         [](CameraCommands& c) { return c.cameraSetMainVideoEncoderFormatR(DevVideoEncoderFormat(1)); },
         25,
         {1, 0, 0, 0}},
        {"cameraSetMainVideoBitrateLevelR",
         [](CameraCommands& c) { return c.cameraSetMainVideoBitrateLevelR(DevVideoBitLevelType(3)); },
         27,
         {3, 0, 0, 0}},
        {"cameraSetKcpPreviewResolutionR",
         [](CameraCommands& c) { return c.cameraSetKcpPreviewResolutionR(DevVideoResType(5)); },
         30,
         {5, 0, 0, 0}},
        {"cameraSetNdiRtspResolutionR",
         [](CameraCommands& c) { return c.cameraSetNdiRtspResolutionR(DevVideoResType(6)); },
         31,
         {6, 0, 0, 0}},
        {"cameraSetNdiRtspBitrateLevelR",
         [](CameraCommands& c) { return c.cameraSetNdiRtspBitrateLevelR(DevVideoBitLevelType(2)); },
         33,
         {2, 0, 0, 0}},
        {"cameraSetNdiRtspEncoderFormatR",
         [](CameraCommands& c) { return c.cameraSetNdiRtspEncoderFormatR(DevVideoEncoderFormat(2)); },
         35,
         {2, 0, 0, 0}},
        {"cameraSetSelectNdiOrRtspR",
         [](CameraCommands& c) { return c.cameraSetSelectNdiOrRtspR(RtspOrNdiRtsp); },
         37,
         {2, 0, 0, 0}},
        {"cameraSetBootNdiEnabledR",
         [](CameraCommands& c) { return c.cameraSetBootNdiEnabledR(true); },
         38,
         {1, 0, 0, 0}},
        {"cameraSetHdmiInfoR", [](CameraCommands& c) { return c.cameraSetHdmiInfoR(kHdmi); }, 50,
         hdmiBytes()},
        {"cameraSetWatermarkAttributeR",
         [](CameraCommands& c) { return c.cameraSetWatermarkAttributeR(true); },
         52,
         {1, 0, 0, 0}},
        // The file-system type is sign-extended to 8 bytes.
        {"cameraSetSDCardFormatR",
         [](CameraCommands& c) {
             // The 64-bit second argument follows at bytes 8..15, lowest byte first, so
             // 0x0102030405060708 appears as 08 07 06 05 04 03 02 01, 16 bytes in all.
             return c.cameraSetSDCardFormatR(DevSDCardFilesystemType(-1), 0x0102030405060708ull);
         },
         107,
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 8, 7, 6, 5, 4, 3, 2, 1}},
        {"cameraSetFactorySettingsR", [](CameraCommands& c) { return c.cameraSetFactorySettingsR(); }, 1, {}},
        {"cameraSetRestoreFactorySettingsR",
         [](CameraCommands& c) { return c.cameraSetRestoreFactorySettingsR(); },
         1,
         {1}},
        {"cameraSetDevRunStatusR",
         [](CameraCommands& c) { return c.cameraSetDevRunStatusR(DevStatus(1)); },
         2,
         {0, 0, 0, 0}},
        {"cameraSetDevRunStatusR other",
         [](CameraCommands& c) { return c.cameraSetDevRunStatusR(DevStatus(4)); },
         2,
         {1, 0, 0, 0}},
        {"cameraSetBootStatus",
         [](CameraCommands& c) { return c.cameraSetBootStatus(true, 1, 2, 3); },
         17,
         {1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}},
        {"cameraSetUSBModeR",
         [](CameraCommands& c) { return c.cameraSetUSBModeR(DevUSBModeType(1)); },
         106,
         {1, 0, 0, 0}},
        {"cameraSetSystemTimeR",
         [](CameraCommands& c) { return c.cameraSetSystemTimeR(0x01000000, 999, -5); },
         108,
         {0, 0, 0, 1, 0xE7, 0x03, 0, 0, 0xFB, 0xFF, 0xFF, 0xFF}},
        {"cameraSetPowerCtrlActionR",
         [](CameraCommands& c) { return c.cameraSetPowerCtrlActionR(DevPowerCtrlActionType(2)); },
         110,
         {2, 0, 0, 0}},
        {"cameraSetAutoSleepTimeR",
         [](CameraCommands& c) { return c.cameraSetAutoSleepTimeR(600); },
         112,
         {0x58, 0x02, 0, 0}},
        {"cameraSetUsbPlugEnabledR",
         [](CameraCommands& c) { return c.cameraSetUsbPlugEnabledR(DevUsbPlugStatus(1)); },
         114,
         {1, 0, 0, 0}},
        {"cameraSetScheduledSleepR", [](CameraCommands& c) { return c.cameraSetScheduledSleepR(kSchedule); },
         117, scheduleBytes()},
        {"cameraSetScheduledResumeR",
         [](CameraCommands& c) { return c.cameraSetScheduledResumeR(kSchedule); }, 119, scheduleBytes()},
    };
    return cases;
}

// Runs every table row against its own FakeTarget with the default version, which yields the wide
// forms listed in the table. The narrow forms are checked separately with version 0.
TEST(CameraSetters, EachSendsItsCommandAndPayloadOneWay) {
    for (const SetterCase& c : setterCases()) {
        SCOPED_TRACE(c.name);
        // A fresh target per row keeps sent holding only this row's request, which the size check
        // of one relies on.
        test::FakeTarget target;
        target.mode = kModeNet;
        target.product = 3;
        CameraCommands commands(target);
        // An ASSERT inside the loop returns from the whole test on failure, so rows after the
        // failing one go unchecked in that run. SCOPED_TRACE names the row that stopped it.
        ASSERT_EQ(c.call(commands), 0);
        ASSERT_EQ(target.sent.size(), 1u);
        const auto& sent = target.sent[0];
        // Setters are dispatched asynchronously with no acknowledgement requested.
        EXPECT_EQ(sent.how, "async");
        EXPECT_FALSE(sent.needAck);
        // Every camera setter shares command set 1 and receiver 1, so only cmdId tells them apart.
        EXPECT_EQ(sent.request.row.cmdSet, 1);
        EXPECT_EQ(sent.request.row.receiver, 1);
        EXPECT_EQ(sent.request.row.cmdId, c.cmdId);
        EXPECT_EQ(sent.request.payload, c.payload);
        // A prefix match instead of equality lets a row name carry a suffix such as " unknown" or
        // " other". The engine row name, such as cameraSetPAEEvBiasR, must still be its start.
        EXPECT_EQ(std::string(c.name).substr(0, std::string(sent.request.row.name).size()),
                  sent.request.row.name);
    }
}

// The same rows with the engine returning -6. Each setter must turn that into -1 and log its own
// row name together with the raw engine value.
TEST(CameraSetters, EngineRefusalIsMinusOneWithTheOperationsText) {
    for (const SetterCase& c : setterCases()) {
        test::FakeTarget target;
        target.mode = kModeNet;
        target.engineResult = -6;
        CameraCommands commands(target);
        // The capture is set up before the call so that the error line written during it is seen.
        test::LogCapture log;
        EXPECT_EQ(c.call(commands), -1) << c.name;
        // The name comes from what reached the engine. If nothing was sent it falls back to empty,
        // and the expected text becomes "error occurred in , ret_val = -6".
        const std::string name = target.sent.empty() ? "" : target.sent[0].request.row.name;
        EXPECT_TRUE(log.contains("error occurred in " + name + ", ret_val = -6", 100)) << c.name;
    }
}

// With version 0 the same setters choose shorter payloads. Face focus true drops from four bytes
// to the single byte 1. Run status 4, which the wide form sends as 1 0 0 0, goes as the two bytes
// 1 and 4.
TEST(CameraSetters, VersionZeroFramesUseTheNarrowForms) {
    test::FakeTarget target;
    // One target serves both calls, so sent[0] and sent[1] are the two requests in call order.
    target.mode = kModeNet;
    target.version = 0;
    CameraCommands commands(target);
    ASSERT_EQ(commands.cameraSetFaceFocusR(true), 0);
    ASSERT_EQ(commands.cameraSetDevRunStatusR(DevStatus(4)), 0);
    EXPECT_EQ(target.sent[0].request.payload, Bytes{1});
    EXPECT_EQ(target.sent[1].request.payload, (Bytes{1, 4}));
}

} // namespace
} // namespace korvel
