// Protocol getters through Device: the camera serves hand-written answer bytes and the typed out-parameters
// must come out of them. The network link asks only the getters it does not cache (audio and the lists); the
// USB link of product type 3 asks the others.
#include <gtest/gtest.h>

#include <numeric>

#include "command_rig.h"

namespace korvel::test {
namespace {

// One getter check: answer is stored in camsim before any getter runs, and callAndCheck asserts
// the typed values decoded from it.
struct GetterCase {
    const char* name;
    int wireId;
    Bytes answer; // preloaded at (set 2, wireId)
    std::function<void(Device&)> callAndCheck;
};

// Gives n bytes counting up from first, e.g. counting(4, 1) is {1, 2, 3, 4}; the values wrap past
// 255 because they are uint8_t.
Bytes counting(size_t n, uint8_t first) {
    Bytes b(n);
    std::iota(b.begin(), b.end(), first);
    return b;
}

void runGetters(SimLink link, int productType, const std::vector<GetterCase>& cases) {
    auto rig = startedRig(link, productType);
    ASSERT_TRUE(rig);
    // All answers are loaded before the first getter is called.
    for (const GetterCase& c : cases)
        rig->camera->settings().set(kCameraWireSet, c.wireId, c.answer);
    for (const GetterCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.callAndCheck(*rig->device);
        // At least one accepted frame at the case's wire id shows the value was asked of the
        // camera, not served from a cache.
        EXPECT_GE(acceptedAt(*rig->camera, kCameraWireSet, c.wireId), 1u) << "not asked at " << c.wireId;
    }
}

TEST(CameraGetters, NetworkRequestsDecodeTheirAnswers) {
    const std::vector<GetterCase> cases = {
        {"volume",
         515,
         {0xFD, 0xFF},
         [](Device& d) {
             // {0xFD, 0xFF} read as a little-endian signed 16-bit value is 0xFFFD, which is -3.
             short v = 0;
             EXPECT_EQ(d.cameraGetAudioVolumeR(v), 0);
             EXPECT_EQ(v, -3);
         }},
        {"VQE type",
         517,
         {2, 0, 0, 0},
         [](Device& d) {
             DevAudioVQEType v{};
             EXPECT_EQ(d.cameraGetAudioVQETypeR(v), 0);
             EXPECT_EQ(v, 2);
         }},
        {"AGC",
         521,
         {1},
         [](Device& d) {
             bool v = false;
             EXPECT_EQ(d.cameraGetAudioAGCR(v), 0);
             EXPECT_TRUE(v);
         }},
        {"noise reduction: flag at 0, level at 1",
         523,
         {1, 7, 0, 0, 0},
         [](Device& d) {
             // A non-zero byte 0 gives true; bytes 1..4 are the level, 7 little-endian.
             bool on = false;
             int level = 0;
             EXPECT_EQ(d.cameraGetAudioNoiseReduceR(on, level), 0);
             EXPECT_TRUE(on);
             EXPECT_EQ(level, 7);
         }},
        {"aux input",
         544,
         {1, 0, 0, 0},
         [](Device& d) {
             DevAudioAuxInputType v{};
             EXPECT_EQ(d.cameraGetAudioAuxInputTypeR(v), 0);
             EXPECT_EQ(v, 1);
         }},
        {"audio source block", 550, counting(33, 1),
         [](Device& d) {
             // All 33 bytes, values 1..33, must be copied unchanged.
             DevAudioInputSource v;
             EXPECT_EQ(d.cameraGetAudioSourceR(v), 0);
             EXPECT_EQ(Bytes(v.data, v.data + 33), counting(33, 1));
         }},
        {"source mute",
         551,
         {1},
         [](Device& d) {
             bool v = false;
             EXPECT_EQ(d.cameraGetAudioSourceMuteR(v), 0);
             EXPECT_TRUE(v);
         }},
        {"selected source",
         553,
         {2},
         [](Device& d) {
             unsigned char v = 0;
             EXPECT_EQ(d.cameraGetSelectedAudioSourceR(v), 0);
             EXPECT_EQ(v, 2);
         }},
        // Field 1 packed {0, 1, 2}; the vector's old content is replaced.
        {"WDR list",
         13,
         {0x0A, 0x03, 0, 1, 2},
         [](Device& d) {
             std::vector<int> v{9, 9, 9, 9};
             // 0x0A is field 1 as a length-delimited value and 0x03 the length of the three packed
             // entries; the four 9s must all be gone afterwards.
             EXPECT_EQ(d.cameraGetWdrListR(v), 0);
             EXPECT_EQ(v, (std::vector<int>{0, 1, 2}));
         }},
        // Field 1 packed {1, 2, 3}, field 2 = 5, field 3 = 5000 (varint 0x88 0x27).
        {"white-balance list",
         131,
         {0x0A, 0x03, 1, 2, 3, 0x10, 0x05, 0x18, 0x88, 0x27},
         [](Device& d) {
             // 0x10 and 0x18 tag fields 2 and 3 as varints; 0x88 0x27 is 0x08 + 0x27 × 128 = 8 +
             // 4992 = 5000.
             std::vector<int> v;
             int second = 0, third = 0;
             EXPECT_EQ(d.cameraGetWhiteBalanceListR(v, second, third), 0);
             EXPECT_EQ(v, (std::vector<int>{1, 2, 3}));
             EXPECT_EQ(second, 5);
             EXPECT_EQ(third, 5000);
         }},
    };
    // Network link: each of these getters must reach the camera.
    runGetters(SimLink::Net, ZelvixKiteAir, cases);
}

// Check for a getter that asks the camera for one value: it calls get on a value-initialised T,
// wants 0 back and compares after a cast to int, so enum out-types fit.
template <class T> std::function<void(Device&)> i32Getter(int (Device::*get)(T&), int expected) {
    return [get, expected](Device& d) {
        T v{};
        EXPECT_EQ((d.*get)(v), 0);
        EXPECT_EQ(static_cast<int>(v), expected);
    };
}

TEST(CameraGetters, UsbRequestsOfProductType3DecodeTheirAnswers) {
    // Each single-value row stores four little-endian bytes, so 0x5A is rotation 90, 0xFA is focus
    // 250, and 0x1E and 0x1F are the shutters 30 and 31. Byte 2 in the NDI-or-RTSP row must decode
    // to RtspOrNdiRtsp.
    const std::vector<GetterCase> cases = {
        {"mirror flip", 96, {5, 0, 0, 0}, i32Getter(&Device::cameraGetMirrorFlipR, 5)},
        {"rotation", 98, {0x5A, 0, 0, 0}, i32Getter(&Device::cameraGetRotationDegree, 90)},
        {"wdr", 11, {1, 0, 0, 0}, i32Getter(&Device::cameraGetWdrR, 1)},
        {"exposure mode", 144, {2, 0, 0, 0}, i32Getter(&Device::cameraGetExposureModeR, 2)},
        {"MAE shutter", 157, {0x1E, 0, 0, 0}, i32Getter(&Device::cameraGetMAEShutterR, 30)},
        {"SAE shutter", 151, {0x1F, 0, 0, 0}, i32Getter(&Device::cameraGetSAEShutterR, 31)},
        // Wire EV 17 is application EV 8.
        {"AAE EV bias", 153, {17, 0, 0, 0}, i32Getter(&Device::cameraGetAAEEvBiasR, 8)},
        {"auto focus mode", 208, {3, 0, 0, 0}, i32Getter(&Device::cameraGetAutoFocusModeR, 3)},
        {"focus position", 211, {0xFA, 0, 0, 0}, i32Getter(&Device::cameraGetFocusPosR, 250)},
        {"split size", 40, {2, 0, 0, 0}, i32Getter(&Device::cameraGetRecordSplitSizeR, 2)},
        {"main encoder", 46, {1, 0, 0, 0}, i32Getter(&Device::cameraGetMainVideoEncoderFormatR, 1)},
        {"main bitrate", 49, {3, 0, 0, 0}, i32Getter(&Device::cameraGetMainVideoBitrateLevelR, 3)},
        {"NDI/RTSP bitrate", 70, {4, 0, 0, 0}, i32Getter(&Device::cameraGetNdiRtspBitrateLevelR, 4)},
        {"NDI/RTSP encoder", 73, {5, 0, 0, 0}, i32Getter(&Device::cameraGetNdiRtspEncoderFormatR, 5)},
        {"NDI or RTSP", 76, {2, 0, 0, 0}, i32Getter(&Device::cameraGetSelectNdiOrRtspR, RtspOrNdiRtsp)},
        {"USB mode", 385, {2, 0, 0, 0}, i32Getter(&Device::cameraGetUSBModeR, 2)},
        {"USB plug", 652, {1, 0, 0, 0}, i32Getter(&Device::cameraGetUsbPlugEnabledR, 1)},
        {"time-lapse delay",
         7,
         {10, 0, 0, 0},
         [](Device& d) {
             unsigned v = 0;
             EXPECT_EQ(d.cameraGetDelayTimeInTimelapse(v), 0);
             EXPECT_EQ(v, 10u);
         }},
        {"auto sleep",
         646,
         {0x58, 0x02, 0, 0},
         [](Device& d) {
             // 0x58 0x02 little-endian is 0x0258, which is 600.
             unsigned v = 0;
             EXPECT_EQ(d.cameraGetAutoSleepTimeR(v), 0);
             EXPECT_EQ(v, 600u);
         }},
        {"white balance: type at 0, value at 4",
         129,
         {0xFF, 0, 0, 0, 0x88, 0x13, 0, 0},
         [](Device& d) {
             // Type byte 0xFF must decode to manual; 0x88 0x13 at offset 4 is 0x1388, which is
             // 5000.
             DevWhiteBalanceType type{};
             int value = 0;
             EXPECT_EQ(d.cameraGetWhiteBalanceR(type, value), 0);
             EXPECT_EQ(type, DevWhiteBalanceManual);
             EXPECT_EQ(value, 5000);
         }},
        {"ISO limit",
         133,
         {0x64, 0, 0, 0, 0, 0x19, 0, 0},
         [](Device& d) {
             // Bytes 0..3 give the first limit, 0x64 = 100; bytes 4..7 give 0x1900 = 6400.
             unsigned first = 0, second = 0;
             EXPECT_EQ(d.cameraGetISOLimitR(first, second), 0);
             EXPECT_EQ(first, 100u);
             EXPECT_EQ(second, 6400u);
         }},
        {"AE lock",
         135,
         {1},
         [](Device& d) {
             bool v = false;
             EXPECT_EQ(d.cameraGetAELockR(v), 0);
             EXPECT_TRUE(v);
         }},
        {"face AE",
         137,
         {0, 1, 0, 0},
         [](Device& d) {
             // Only byte 1 of the four is non-zero, and the getter must still read true.
             bool v = false;
             EXPECT_EQ(d.cameraGetFaceAER(v), 0);
             EXPECT_TRUE(v);
         }},
        {"module active",
         57,
         {1},
         [](Device& d) {
             bool v = false;
             EXPECT_EQ(d.cameraGetModuleActiveR(DevActivateModuleType{1}, v), 0);
             EXPECT_TRUE(v);
         }},
        {"HDMI block", 107, counting(20, 0x40),
         [](Device& d) {
             // The 20 bytes run 0x40..0x53: the first 16 are data, and bytes 16..19 (0x50, 0x51,
             // 0x52, 0x53) read little-endian give 0x53525150.
             HdmiInfo v;
             EXPECT_EQ(d.cameraGetHdmiInfoR(v), 0);
             EXPECT_EQ(Bytes(v.data, v.data + 16), counting(16, 0x40));
             EXPECT_EQ(v.value, 0x53525150u);
         }},
        {"watermark",
         111,
         {0, 0, 1, 0},
         [](Device& d) {
             bool v = false;
             EXPECT_EQ(d.cameraGetWatermarkAttributeR(v), 0);
             EXPECT_TRUE(v);
         }},
        {"boot status: flag byte, values at 4, 8, 12",
         14,
         {1, 0xAA, 0xAA, 0xAA, 7, 0, 0, 0, 8, 0, 0, 0, 9, 0, 0, 0},
         [](Device& d) {
             // The 0xAA bytes after the flag must be skipped; 7, 8 and 9 are read as 32-bit values
             // at offsets 4, 8 and 12.
             bool flag = false;
             unsigned a = 0, b = 0, c = 0;
             EXPECT_EQ(d.cameraGetBootStatus(flag, a, b, c), 0);
             EXPECT_TRUE(flag);
             EXPECT_EQ(a, 7u);
             EXPECT_EQ(b, 8u);
             EXPECT_EQ(c, 9u);
         }},
        {"system time",
         641,
         {0, 0, 0, 0x65, 0x20, 0xA1, 0x07, 0, 0xF8, 0xFF, 0xFF, 0xFF},
         [](Device& d) {
             // Bytes 0..3 give seconds 0x65000000, bytes 4..7 give 0x0007A120 = 500000
             // microseconds, and 0xFFFFFFF8 is the signed zone -8.
             unsigned seconds = 0, micro = 0;
             int zone = 0;
             EXPECT_EQ(d.cameraGetSystemTimeR(seconds, micro, zone), 0);
             EXPECT_EQ(seconds, 0x65000000u);
             EXPECT_EQ(micro, 500000u);
             EXPECT_EQ(zone, -8);
         }},
        {"scheduled sleep", 654, counting(21, 1),
         [](Device& d) {
             // Bytes 1..21: data is 1..16, bytes 17..20 give value 0x14131211, and the last byte
             // is the flag, 21.
             DevScheduledInfo v;
             EXPECT_EQ(d.cameraGetScheduledSleepR(v), 0);
             EXPECT_EQ(Bytes(v.data, v.data + 16), counting(16, 1));
             EXPECT_EQ(v.value, 0x14131211u);
             EXPECT_EQ(v.flag, 21);
         }},
        {"scheduled resume", 656, counting(21, 2),
         [](Device& d) {
             // Counting from 2, the last of the 21 bytes, the flag, is 22.
             DevScheduledInfo v;
             EXPECT_EQ(d.cameraGetScheduledResumeR(v), 0);
             EXPECT_EQ(v.flag, 22);
         }},
        // Mode byte 1 is manual; denominator 125 is shutter code 29.
        {"exposure absolute",
         165,
         {1, 0x7D, 0, 0, 0},
         [](Device& d) {
             // Starts as true so that the expected false shows the mode byte was read.
             int code = 0;
             bool autoExposure = true;
             EXPECT_EQ(d.cameraGetExposureAbsolute(code, autoExposure), 0);
             EXPECT_EQ(code, 29);
             EXPECT_FALSE(autoExposure);
         }},
        {"face focus (synchronous)",
         215,
         {1},
         [](Device& d) {
             // Only the state out-pointer is passed, the others null, with the synchronous method.
             int state = 0;
             EXPECT_EQ(d.cameraGetFaceFocusR(&state, nullptr, nullptr, GetMethodSync), 0);
             EXPECT_EQ(state, 1);
         }},
    };
    // Over the USB link the getters that the network link caches are asked of the camera instead.
    runGetters(SimLink::Usb, ZelvixKiteAir, cases);
}

} // namespace
} // namespace korvel::test
