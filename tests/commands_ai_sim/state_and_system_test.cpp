// AI status, gimbal state and attitude, system management and the upgrade requests through Device against
// camsim: asked of the camera on the links that ask, answered from what its notifications and status reports
// left in the caches on the links that cache.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "korvel/base/bytes.h"
#include "sim/status_report.h"
#include "sim_support/device_rig.h"
#include "support/log_capture.h"

namespace korvel::test {
namespace {

using Bytes = std::vector<uint8_t>;

// The camera's defaults: tracking on at zoom 1.0; gimbal values 3, 4, 5 are 12.5, -3.5 and 0.5.
TEST(AiState, UsbAsksTheCamera) {
    // Product 0 is the version 2 USB camera. SCOPED_TRACE tags each failure with the product being
    // tested.
    for (int product : {2, 3, 0}) {
        SCOPED_TRACE(product);
        auto rig = startedRig(SimLink::Usb, product);
        ASSERT_TRUE(rig);
        Device& d = *rig->device;
        LogCapture log;
        AiStatus status;
        // Over USB every getter below is a request the camera answers from its defaults.
        ASSERT_EQ(d.aiGetAiStatusR(&status, nullptr, nullptr, GetMethodSync), 0);
        EXPECT_TRUE(status.flag0);
        EXPECT_FLOAT_EQ(status.zoomRatio, 1.0f);
        float xyz[3] = {};
        ASSERT_EQ(d.gimbalGetAttitudeInfoR(xyz, nullptr, nullptr, GetMethodSync), 0);
        EXPECT_FLOAT_EQ(xyz[0], 12.5f);
        EXPECT_FLOAT_EQ(xyz[1], -3.5f);
        EXPECT_FLOAT_EQ(xyz[2], 0.5f);
        if (product == 0) continue; // version 2 frames have no number for the gimbal state
        AiGimbalStateInfo state;
        ASSERT_EQ(d.aiGetGimbalStateR(&state, nullptr, nullptr, GetMethodSync), 0);
        // values[4] matches gimbal value 4, so the state array uses the camera's own gimbal
        // numbering.
        EXPECT_FLOAT_EQ(state.values[4], -3.5f);
    }
}

// The AI status message: mode type 10, flags at 3 and 6, zoom 25 tenths; the AI report: nine words, of which
// words 3, 4 and 5 are 1.5, -2.25 and 4.0 as f32.
TEST(AiState, NetworkAnswersFromTheNotifications) {
    auto rig = startedRig(SimLink::Net, 3);
    ASSERT_TRUE(rig);
    Device& d = *rig->device;
    // Twelve status bytes laid out as the comment above says. The trailing 7 is not checked.
    ASSERT_TRUE(rig->camera->sendAiStatus({10, 0, 0, 1, 0, 0, 1, 25, 0, 0, 0, 7}));
    // 36 bytes is nine 32-bit words. Words 3, 4 and 5 start at byte offsets 12, 16 and 20, written
    // little-endian.
    Bytes report(36, 0);
    putLe32(&report[12], 0x3FC00000);
    putLe32(&report[16], 0xC0100000);
    putLe32(&report[20], 0x40800000);
    ASSERT_TRUE(rig->camera->sendAiReport(report));
    // The cache puts the word written at byte 12 into values[2]. The test waits on each
    // notification separately, because each one updates its own cache.
    ASSERT_TRUE(eventually([&] { return rig->d().state.aiReport().values[2] == 0x3FC00000; }));
    ASSERT_TRUE(eventually([&] { return rig->d().state.aiStatus().aiModeType == 10; }));
    // Clearing the camera's record here lets the final empty() check prove that the getters sent
    // nothing.
    rig->camera->clearRecords();

    AiStatus status;
    ASSERT_EQ(d.aiGetAiStatusR(&status, nullptr, nullptr, GetMethodSync), 0);
    EXPECT_EQ(status.aiModeType, 10);
    EXPECT_TRUE(status.flag0 && status.flag4);
    EXPECT_FLOAT_EQ(status.zoomRatio, 2.5f);
    AiGimbalStateInfo state;
    ASSERT_EQ(d.aiGetGimbalStateR(&state, nullptr, nullptr, GetMethodSync), 0);
    // values[0] is the zero word at the start of the report, and values[3] is the 1.5 word.
    EXPECT_EQ(state.values[0], 0.0f);
    EXPECT_EQ(state.values[3], 1.5f);
    float xyz[3] = {};
    ASSERT_EQ(d.gimbalGetAttitudeInfoR(xyz, nullptr, nullptr, GetMethodSync), 0);
    EXPECT_EQ(xyz[0], 1.5f);
    EXPECT_EQ(xyz[1], -2.25f);
    EXPECT_EQ(xyz[2], 4.0f);
    EXPECT_TRUE(rig->camera->received().empty());
}

TEST(SystemManagement, NetworkAnswersFromTheStatusReport) {
    auto rig = startedRig(SimLink::Net, 3);
    ASSERT_TRUE(rig);
    Device& d = *rig->device;
    camsim::StatusReport report;
    // switches[16] is the only switch set, and the buzzer getter below reads it as enabled.
    report.switches[16] = true;
    report.settings.ledEnabled = true;
    report.settings.ledBrightness = 40;
    report.wifiMode = 2;
    ASSERT_TRUE(rig->camera->sendStatus(camsim::encodeStatusReport(report)));
    // Stamped under the state's lock after the cached values are written.
    ASSERT_TRUE(eventually([&] { return rig->d().state.cameraUpdateTimeNs() != 0; }));
    rig->camera->clearRecords();

    // Starts at the opposite value, so Enabled proves the getter wrote its output.
    DevBuzzerStatus buzzer = DevBuzzerDisabled;
    ASSERT_EQ(d.sysMgGetBuzzerEnabledR(buzzer), 0);
    EXPECT_EQ(buzzer, DevBuzzerEnabled);
    unsigned char value = 0;
    ASSERT_EQ(d.sysMgGetLedBrightnessR(value), 0);
    EXPECT_EQ(value, 40);
    ASSERT_EQ(d.sysMgGetLedEnabledR(value), 0);
    EXPECT_EQ(value, 1);
    ASSERT_EQ(d.sysMgGetWifiModeR(value), 0);
    EXPECT_EQ(value, 2);
    EXPECT_TRUE(rig->camera->received().empty());
}

TEST(SystemManagement, MtpAsksTheCamera) {
    // Sets the value the camera returns for an upgrade-mode request, checked against
    // upgradeSetUgModeR below.
    auto rig = startedRig(SimLink::Mtp, 3, [](camsim::CameraConfig& c) { c.upgradeModeAnswer = 200; });
    ASSERT_TRUE(rig);
    Device& d = *rig->device;

    // Over MTP each setter and getter pair goes to the camera, so every value read back is the one
    // the camera stored.
    ASSERT_EQ(d.sysMgSetBuzzerDisabledR(), 0);
    DevBuzzerStatus buzzer = DevBuzzerEnabled;
    ASSERT_EQ(d.sysMgGetBuzzerEnabledR(buzzer), 0);
    EXPECT_EQ(buzzer, DevBuzzerDisabled);

    ASSERT_EQ(d.sysMgSetLedBrightnessR(70), 0);
    unsigned char brightness = 0;
    ASSERT_EQ(d.sysMgGetLedBrightnessR(brightness), 0);
    EXPECT_EQ(brightness, 70);

    ASSERT_EQ(d.sysMgSetDeviceNameR("Studio camera"), 0);
    std::string name;
    ASSERT_EQ(d.sysMgGetDeviceNameR(name), 0);
    EXPECT_EQ(name, "Studio camera");

    WifiInfo wifi;
    ASSERT_EQ(d.sysMgGetApStatus(&wifi), 0);
    // The AP text must equal the SSID in the simulator's configuration.
    EXPECT_EQ(wifi.apText1, rig->camera->config().apStatus.ssid);

    // The upgrade answers are the camera's first byte, whatever its value.
    EXPECT_EQ(d.cameraSetIndicationForUpgradeR(), 1);
    // 200 is the configured upgradeModeAnswer, and the camera also records the mode it was asked
    // for.
    EXPECT_EQ(d.upgradeSetUgModeR(4), 200);
    EXPECT_EQ(rig->camera->requestedUpgradeMode(), 4);
}

TEST(UpgradeRequests, AddressesAndTheUploadHandOver) {
    auto rig = startedRig(SimLink::Net, 3);
    ASSERT_TRUE(rig);
    Device& d = *rig->device;
    LogCapture log;
    // Both requests store settings on the camera under group 8: key 97 for the upgrade request and
    // key 100 for the address.
    ASSERT_EQ(d.reqDevUpgradeR(Device::DevModeMtp, 1), 0);
    ASSERT_EQ(d.reqDevChangeIpR("10.0.0.7"), 0);
    // Waits for key 100, written by the second request. The key 97 check after it assumes the
    // requests are handled in the order sent.
    ASSERT_TRUE(eventually([&] { return rig->camera->settings().get(8, 100).has_value(); }));
    EXPECT_EQ(rig->camera->settings().get(8, 97), (Bytes{255, 255, 255, 255, 0x66, 0x27, 4}));
    EXPECT_EQ(rig->camera->settings().get(8, 100), (Bytes{7, 0, 0, 10, 2}));
    // The same request with the network mode and 0 is turned down with -1.
    EXPECT_EQ(d.reqDevUpgradeR(Device::DevModeNet, 0), -1);

    // mkdtemp replaces the XXXXXX in the array itself, so pattern then holds the created
    // directory's path.
    char pattern[] = "/tmp/korvel-upload-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path dir = pattern;
    const std::string file = (dir / "clip.mp4").string();
    // The temporary stream is closed at the end of the statement, so the file exists on disk
    // before the upload call.
    std::ofstream(file) << "data";
    // A file that does not exist returns -1 and leaves no upload pending.
    EXPECT_EQ(d.uploadFileToAppSd((dir / "missing.mp4").string()), -1);
    EXPECT_FALSE(rig->d().conn->appSdUpload().pending());
    // The call only hands the file over: the upload is marked pending with this path.
    ASSERT_EQ(d.uploadFileToAppSd(file), 0);
    EXPECT_TRUE(rig->d().conn->appSdUpload().pending());
    EXPECT_EQ(rig->d().conn->appSdUpload().path(), file);
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace korvel::test
