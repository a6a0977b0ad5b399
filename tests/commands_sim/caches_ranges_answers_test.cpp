// What the network link answers without asking, the ranges fetched once, what camsim answers by itself or
// from the paired setter, and the camera commands of the V2 frame.
#include <gtest/gtest.h>

#include <string>

#include "command_rig.h"

namespace korvel::test {
namespace {

// One cached-getter check: fill writes values into the network link's status cache, and
// callAndCheck calls the getter and compares its typed out-values with what was written.
struct CachedCase {
    const char* name;
    int wireId; // where the camera would have been asked
    std::function<void(CommandCache&)> fill;
    std::function<void(Device&)> callAndCheck;
};

// Builds a case for a getter backed by one int32_t cache member. fill stores value through the
// member pointer. The check calls the getter through its member-function pointer on a
// value-initialised T, wants 0 back, and compares after a cast to int32_t, so enum out-types fit
// the same template.
template <class T>
CachedCase cachedI32(const char* name, int wireId, int32_t CommandCache::*field, int (Device::*get)(T&),
                     int32_t value) {
    return {name, wireId, [field, value](CommandCache& c) { c.*field = value; },
            [get, value](Device& d) {
                T v{};
                EXPECT_EQ((d.*get)(v), 0);
                EXPECT_EQ(static_cast<int32_t>(v), value);
            }};
}

TEST(CameraCachedOnNet, GettersAnswerFromTheStatusCacheAndSendNothing) {
    // The cache is never cleared between rows, so later rows still see fields set by earlier ones,
    // and each row fills only what its own getter reads. The cachedI32 rows pass the stored value
    // straight through; the hand-written rows below cover getters that map, combine or filter what
    // the cache holds.
    const std::vector<CachedCase> cases = {
        cachedI32("mirror flip", 96, &CommandCache::mirrorFlip, &Device::cameraGetMirrorFlipR, 1),
        cachedI32("rotation", 98, &CommandCache::rotationDegree, &Device::cameraGetRotationDegree, 270),
        cachedI32("exposure mode", 144, &CommandCache::exposureMode, &Device::cameraGetExposureModeR, 2),
        cachedI32("MAE shutter", 157, &CommandCache::maeShutter, &Device::cameraGetMAEShutterR, 33),
        cachedI32("SAE shutter", 151, &CommandCache::saeShutter, &Device::cameraGetSAEShutterR, 34),
        cachedI32("MAE iso", 161, &CommandCache::maeIso, &Device::cameraGetMAEIsoR, 16),
        cachedI32("auto focus mode", 208, &CommandCache::autoFocusMode, &Device::cameraGetAutoFocusModeR, 3),
        cachedI32("focus position", 211, &CommandCache::focusPos, &Device::cameraGetFocusPosR, 77),
        cachedI32("split size", 40, &CommandCache::recordSplitSize, &Device::cameraGetRecordSplitSizeR, 4),
        cachedI32("main encoder", 46, &CommandCache::mainVideoEncoderFormat,
                  &Device::cameraGetMainVideoEncoderFormatR, 1),
        cachedI32("main bitrate", 49, &CommandCache::mainVideoBitrateLevel,
                  &Device::cameraGetMainVideoBitrateLevelR, 2),
        cachedI32("NDI/RTSP bitrate", 70, &CommandCache::ndiRtspBitrateLevel,
                  &Device::cameraGetNdiRtspBitrateLevelR, 3),
        cachedI32("NDI/RTSP encoder", 73, &CommandCache::ndiRtspEncoderFormat,
                  &Device::cameraGetNdiRtspEncoderFormatR, 4),
        cachedI32("USB mode", 385, &CommandCache::usbMode, &Device::cameraGetUSBModeR, 2),
        cachedI32("USB plug", 652, &CommandCache::usbPlugEnabled, &Device::cameraGetUsbPlugEnabledR, 1),
        {"AAE EV bias mapped", 153, [](CommandCache& c) { c.aaeEvBiasWire = 17; },
         [](Device& d) {
             // The cache holds the wire EV value: wire 17 must come back as application EV 8, the
             // reverse of what the PAE EV bias setter sends.
             DevAEEvBiasType v{};
             EXPECT_EQ(d.cameraGetAAEEvBiasR(v), 0);
             EXPECT_EQ(v, 8);
         }},
        {"ISO limit", 133, [](CommandCache& c) { c.isoLimitFirst = 100, c.isoLimitSecond = 3200; },
         [](Device& d) {
             unsigned a = 0, b = 0;
             EXPECT_EQ(d.cameraGetISOLimitR(a, b), 0);
             EXPECT_EQ(a, 100u);
             EXPECT_EQ(b, 3200u);
         }},
        {"AE lock", 135, [](CommandCache& c) { c.aeLock = true; },
         [](Device& d) {
             bool v = false;
             EXPECT_EQ(d.cameraGetAELockR(v), 0);
             EXPECT_TRUE(v);
         }},
        {"WDR state 1 only", 11, [](CommandCache& c) { c.wdrState = 2; },
         [](Device& d) {
             // Preset to 9 so that the expected 0 shows the getter wrote the out-value instead of
             // leaving it; the cache holds state 2 here.
             int v = 9;
             EXPECT_EQ(d.cameraGetWdrR(v), 0);
             EXPECT_EQ(v, 0);
         }},
        {"time-lapse delay", 7, [](CommandCache& c) { c.timelapseDelay = 12; },
         [](Device& d) {
             unsigned v = 0;
             EXPECT_EQ(d.cameraGetDelayTimeInTimelapse(v), 0);
             EXPECT_EQ(v, 12u);
         }},
        {"NDI wins over RTSP", 76, [](CommandCache& c) { c.ndiActive = c.rtspActive = true; },
         [](Device& d) {
             // Both streams are flagged active in the cache, and the getter must report NDI.
             RtspOrNdiEnabled v{};
             EXPECT_EQ(d.cameraGetSelectNdiOrRtspR(v), 0);
             EXPECT_EQ(v, RtspOrNdiNdi);
         }},
        {"module 2 is never active", 57, [](CommandCache& c) { c.moduleActive = true; },
         [](Device& d) {
             // Preset to true and asked about module 2 while the cache says the module is active;
             // the getter must still answer false.
             bool v = true;
             EXPECT_EQ(d.cameraGetModuleActiveR(DevActivateModuleType{2}, v), 0);
             EXPECT_FALSE(v);
         }},
        {"HDMI block", 107, [](CommandCache& c) { c.hdmiInfo.data[3] = 9, c.hdmiInfo.value = 5; },
         [](Device& d) {
             // The HDMI block is returned whole from the cache; one data byte and the trailing
             // value are enough to show that.
             HdmiInfo v;
             EXPECT_EQ(d.cameraGetHdmiInfoR(v), 0);
             EXPECT_EQ(v.data[3], 9);
             EXPECT_EQ(v.value, 5u);
         }},
        {"boot status", 14, [](CommandCache& c) { c.bootFlag = true, c.bootValues[2] = 6; },
         [](Device& d) {
             bool flag = false;
             // Only the flag and the third value were put in the cache, so only those two are
             // checked.
             unsigned a = 1, b = 1, c = 0;
             EXPECT_EQ(d.cameraGetBootStatus(flag, a, b, c), 0);
             EXPECT_TRUE(flag);
             EXPECT_EQ(c, 6u);
         }},
        {"scheduled sleep", 654, [](CommandCache& c) { c.scheduledSleep.flag = 1; },
         [](Device& d) {
             DevScheduledInfo v;
             EXPECT_EQ(d.cameraGetScheduledSleepR(v), 0);
             EXPECT_EQ(v.flag, 1);
         }},
        {"face focus state 1 only", 215, [](CommandCache& c) { c.faceFocusState = 1; },
         [](Device& d) {
             int v = 0;
             // Only the state out-pointer is given; the other two are null, and the call uses the
             // synchronous method.
             EXPECT_EQ(d.cameraGetFaceFocusR(&v, nullptr, nullptr, GetMethodSync), 0);
             EXPECT_EQ(v, 1);
         }},
        {"brightness of product type 3", 0, [](CommandCache& c) { c.brightness = 44; },
         [](Device& d) {
             int v = 0;
             EXPECT_EQ(d.cameraGetImageBrightnessR(v), 0);
             EXPECT_EQ(v, 44);
         }},
    };
    // The network link is the one holding the status cache these getters read.
    auto rig = startedRig(SimLink::Net, ZelvixKiteAir);
    ASSERT_TRUE(rig);
    for (const CachedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // editCommandCache hands the cache to fill, so the value is in place before the getter
        // runs on the next line.
        rig->d().state.editCommandCache(c.fill);
        c.callAndCheck(*rig->device);
    }
    // Every answer came from the cache: the camera saw no camera-set frame at all.
    for (const camsim::ReceivedFrame& f : rig->camera->received())
        EXPECT_NE(f.wireSet, kCameraWireSet) << "asked at " << f.wireId;
}

// The ranges come from one request at wire id 188 that fills a table; the other range getters are
// then answered from it without asking again.
TEST(CameraRanges, AreFetchedOnceThenAnsweredFromTheTable) {
    constexpr int kRangesWireId = 188;
    auto rig = startedRig(SimLink::Net, ZelvixWren2); // product type 2 does not fetch them at start-up
    ASSERT_TRUE(rig);
    Device& dev = *rig->device;
    // Expected range for one getter, called through a member-function pointer so that the loop can
    // treat all twelve getters alike.
    struct Expected {
        const char* name;
        int (Device::*get)(UvcParamRange&);
        int32_t min, max, step, def;
    };
    // camsim's default ranges; the gain range is given in hundredths.
    const Expected expected[] = {
        {"brightness", &Device::cameraGetRangeImageBrightnessR, 0, 100, 1, 50},
        {"contrast", &Device::cameraGetRangeImageContrastR, 0, 100, 1, 50},
        {"hue", &Device::cameraGetRangeImageHueR, 0, 100, 1, 50},
        {"saturation", &Device::cameraGetRangeImageSaturationR, 0, 100, 1, 50},
        {"sharpness", &Device::cameraGetRangeImageSharpR, 0, 100, 1, 50},
        {"gain", &Device::cameraGetRangeMAEIsoR, 1, 64, 1, 1},
        {"backlight", &Device::cameraGetRangePAEEvBiasR, 0, 25, 1, 13},
        {"white balance", &Device::cameraGetRangeWhiteBalanceR, 2800, 6500, 100, 5000},
        {"zoom", &Device::cameraGetRangeZoomAbsoluteR, 100, 400, 1, 100},
        {"focus", &Device::cameraGetRangeFocusAbsolute, 0, 100, 1, 50},
        {"power line", &Device::cameraGetRangeAntiFlickR, 0, 2, 1, 1},
        {"exposure", &Device::cameraGetRangeExposureAbsolute, 10, 44, 1, 29},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        // The getter must mark the range valid; min, max, step and def are then compared field by
        // field.
        UvcParamRange r;
        EXPECT_EQ((dev.*e.get)(r), 0);
        EXPECT_TRUE(r.valid);
        EXPECT_EQ(r.min, e.min);
        EXPECT_EQ(r.max, e.max);
        EXPECT_EQ(r.step, e.step);
        EXPECT_EQ(r.def, e.def);
    }
    // The expected 50 matches 250 lying halfway across the fetched 100..400 zoom range.
    EXPECT_EQ(dev.normalizedZoom(250), 50);
    // Twelve range getters have run, yet the camera accepted exactly one request at 188.
    EXPECT_EQ(acceptedAt(*rig->camera, kCameraWireSet, kRangesWireId), 1u);
}

// On the network link these audio getters go to the camera because they are not cached, and camsim
// answers them with what the paired setter stored.
TEST(CameraAnswers, PairedGettersRepeatWhatTheHostSet) {
    auto rig = startedRig(SimLink::Net, ZelvixKiteAir);
    ASSERT_TRUE(rig);
    Device& dev = *rig->device;
    ASSERT_EQ(dev.cameraSetAudioVQETypeR(DevAudioVQEType{3}), 0);
    ASSERT_EQ(dev.cameraSetAudioAuxInputTypeR(DevAudioAuxInputType{2}), 0);
    ASSERT_EQ(dev.cameraSetAudioSourceR(4), 0);
    ASSERT_EQ(dev.cameraSetAudioNoiseReduceR(true, 6), 0);
    ASSERT_EQ(payloadAt(*rig->camera, 524).has_value(), true); // the last setter has arrived
    DevAudioVQEType vqe{};
    DevAudioAuxInputType aux{};
    unsigned char source = 0;
    bool noiseOn = false;
    int noiseLevel = 0;
    // Each getter must echo the value its setter sent above: VQE 3, aux input 2, source 4, noise
    // reduction on at level 6.
    EXPECT_EQ(dev.cameraGetAudioVQETypeR(vqe), 0);
    EXPECT_EQ(vqe, 3);
    EXPECT_EQ(dev.cameraGetAudioAuxInputTypeR(aux), 0);
    EXPECT_EQ(aux, 2);
    EXPECT_EQ(dev.cameraGetSelectedAudioSourceR(source), 0);
    EXPECT_EQ(source, 4);
    EXPECT_EQ(dev.cameraGetAudioNoiseReduceR(noiseOn, noiseLevel), 0);
    EXPECT_TRUE(noiseOn);
    EXPECT_EQ(noiseLevel, 6);
    // The audio-source block is the camera's own.
    DevAudioInputSource sources;
    // Unlike the four values above, the host never sets this block, so the text at byte 1 must
    // come from camsim's default block.
    EXPECT_EQ(dev.cameraGetAudioSourceR(sources), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sources.data + 1)), "mic");
}

// Over the USB link camsim answers from its own blocks: the HDMI block and the clock are its
// defaults, and the scheduled-resume block is whatever its setter stored.
TEST(CameraAnswers, UsbCameraAnswersItsOwnBlocksAndClock) {
    auto rig = startedRig(SimLink::Usb, ZelvixWren2);
    ASSERT_TRUE(rig);
    Device& dev = *rig->device;
    HdmiInfo hdmi;
    EXPECT_EQ(dev.cameraGetHdmiInfoR(hdmi), 0);
    // Two bytes of camsim's default HDMI block are enough to show that the answer came from the
    // camera.
    EXPECT_EQ(hdmi.data[0], 1);
    EXPECT_EQ(hdmi.data[4], 0x80);
    unsigned seconds = 0, micro = 0;
    int zone = 0;
    EXPECT_EQ(dev.cameraGetSystemTimeR(seconds, micro, zone), 0);
    EXPECT_EQ(seconds, 1'800'000'000u);
    EXPECT_EQ(micro, 250'000u);
    EXPECT_EQ(zone, 8);

    // Only three fields are set; each must survive the round trip through camsim.
    DevScheduledInfo resume;
    resume.data[2] = 5;
    resume.value = 1234;
    resume.flag = 1;
    ASSERT_EQ(dev.cameraSetScheduledResumeR(resume), 0);
    // Waits until the setter's frame at 657 has reached camsim before asking, so the paired getter
    // is answered from the stored block.
    ASSERT_TRUE(payloadAt(*rig->camera, 657));
    DevScheduledInfo back;
    EXPECT_EQ(dev.cameraGetScheduledResumeR(back), 0);
    EXPECT_EQ(back.data[2], 5);
    EXPECT_EQ(back.value, 1234u);
    EXPECT_EQ(back.flag, 1);
}

// The V2 frame knows camera ids 0..4 only, in wire set 1: shell 461, factory 964, run status 962.
TEST(CameraV2Frame, OldestCameraCommandsReachTheirWireIds) {
    auto rig = startedRig(SimLink::Usb, ZelvixWren2P);
    ASSERT_TRUE(rig);
    Device& dev = *rig->device;
    // Collects, in arrival order, the payload of every accepted frame at (set 1, wireId);
    // payloadAt cannot serve here because it looks only in wire set 2.
    const auto payloadsAt = [&](int wireId) {
        std::vector<Bytes> out;
        for (const camsim::ReceivedFrame& f : rig->camera->received()) {
            if (f.accepted && f.wireSet == 1 && f.wireId == wireId) out.push_back(f.payload);
        }
        return out;
    };
    // Both factory commands go to 964: the first with an empty payload, the second with a single
    // 1, and they are checked in that order below.
    EXPECT_EQ(dev.cameraSetFactorySettingsR(), 0);
    EXPECT_EQ(dev.cameraSetRestoreFactorySettingsR(), 0);
    // Protocol version 0 sends 1 then the status.
    EXPECT_EQ(dev.cameraSetDevRunStatusR(DevStatus{5}), 0);
    // Sends the two shell lines, which are the only frames the wait below counts.
    EXPECT_EQ(dev.cameraSetPrepareLogR(), 0);
    // Waits for both shell frames of the last command; the checks at 964 and 962 that follow do
    // not wait on their own.
    EXPECT_TRUE(eventually([&] { return payloadsAt(461).size() == 2; }));
    EXPECT_EQ(payloadsAt(964), (std::vector<Bytes>{{}, {1}}));
    // On the V3 frame the same call sends {1, 0, 0, 0} at 643 instead.
    EXPECT_EQ(payloadsAt(962), (std::vector<Bytes>{{1, 5}}));
    // A shell payload is byte 20 followed by the command text, with no terminator appended.
    const auto shell = [](const std::string& line) {
        Bytes b{20};
        b.insert(b.end(), line.begin(), line.end());
        return b;
    };
    // Both lines are expected, in this order.
    EXPECT_EQ(payloadsAt(461), (std::vector<Bytes>{shell("cp /app/private/LogFac* /log/ai/ -rf &"),
                                                   shell("cp /factory/*.json /log/ai/ &")}));
}

} // namespace
} // namespace korvel::test
