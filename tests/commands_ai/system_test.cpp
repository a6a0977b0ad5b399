// System records and the operations with rules of their own: the IPv4 text, the device name, the LED on
// product type 2, the upgrade request's modes and path, the upload hand-over and the cached AI and gimbal
// records.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "korvel/commands/system_records.h"
#include "support/callback_probe.h"
#include "support/fake_target.h"
#include "wire_bytes.h"

namespace korvel {
namespace {

using namespace test;

TEST(Ipv4Text, DecimalPartsOrZero) {
    struct Case {
        const char* text;
        uint32_t value;
    };
    const Case cases[] = {
        {"10.0.0.7", 0x0A000007},
        {"192.168.88.20", 0xC0A85814},
        {"255.255.255.255", 0xFFFFFFFF},
        {"0.0.0.0", 0},
        {"010.000.000.007", 0x0A000007},
        {"1.2.3", 0},
        {"1.2.3.4.5", 0},
        {"1.2.3.256", 0},
        {"a.b.c.d", 0},
        {"1..3.4", 0},
        {"1.2.3.4 ", 0},
        {"-1.2.3.4", 0},
        {"", 0},
        {"99999999999.1.1.1", 0},
    };
    for (const Case& k : cases)
        EXPECT_EQ(ipv4FromText(k.text), k.value) << k.text;
    // The payload is the value written low byte first: 0xC0A85814 becomes 0x14, 0x58, 0xA8, 0xC0,
    // that is 20, 88, 168, 192.
    EXPECT_EQ(ipv4Payload("192.168.88.20"), (Bytes{20, 88, 168, 192}));
}

// The 40-byte form has the length in byte 0, zeros in bytes 1 to 7 and the text from byte 8; 31
// characters fill bytes 8 to 38 and leave byte 39 zero, while 32 give an empty result and the
// setter refuses without sending.
TEST(DeviceName, ThirtyOneCharactersAtMost) {
    Bytes expected(40, 0);
    expected[0] = 31;
    std::fill(expected.begin() + 8, expected.begin() + 39, 'n');
    EXPECT_EQ(encodeDeviceName(std::string(31, 'n')), expected);
    EXPECT_TRUE(encodeDeviceName(std::string(32, 'n')).empty());

    FakeTarget target;
    target.mode = kModeNet;
    SystemCommands c(target);
    LogCapture log;
    EXPECT_EQ(c.sysMgSetDeviceNameR(std::string(32, 'n')), -1);
    EXPECT_TRUE(target.sent.empty());
    EXPECT_TRUE(log.contains("sysMgSetDeviceNameR: name of 32 characters is longer than 31", 100));
}

// On USB with product 2 the brightness goes out as one extension-unit write to 6, a block of 0x1A,
// 1 and the level, instead of a request; the log prints 0x1A in decimal, 26.
TEST(LedBrightness, ProductTwoWritesTheExtensionUnit) {
    FakeTarget target;
    target.mode = kModeUsb;
    target.product = 2;
    SystemCommands c(target);
    LogCapture log;
    ASSERT_EQ(c.sysMgSetLedBrightnessR(70), 0);
    EXPECT_TRUE(target.sent.empty());
    ASSERT_EQ(target.xuWrites.size(), 1u);
    platform::XuBlock block{};
    block[0] = 0x1A, block[1] = 1, block[2] = 70;
    EXPECT_EQ(target.xuWrites[0], std::make_pair(6, block));
    EXPECT_TRUE(log.contains("sysMgSetLedBrightnessR 26 successfully", 400));
    // With the extension-unit write failing, the setter returns -1 and logs the same 26 with
    // "failed".
    target.xuResult = -1;
    EXPECT_EQ(c.sysMgSetLedBrightnessR(70), -1);
    EXPECT_TRUE(log.contains("sysMgSetLedBrightnessR 26 failed", 100));
}

TEST(UpgradeRequest, LogsItsArgumentsAndIsWrittenDirectlyWhilePaused) {
    FakeTarget target;
    target.mode = kModeUsb;
    target.paused = true;
    SystemCommands c(target);
    LogCapture log;
    ASSERT_EQ(c.reqDevUpgradeR(2, 0), 0);
    EXPECT_TRUE(log.contains("require device to upgrade: 2 0", 300));
    ASSERT_EQ(target.sent.size(), 1u);
    EXPECT_EQ(target.sent[0].how, "direct");
    EXPECT_EQ(target.sent[0].request.payload, (Bytes{20, 88, 168, 192, 0x66, 0x27, 4}));

    target.engineResult = -3;
    EXPECT_EQ(c.reqDevUpgradeR(0, 1), -1);
    EXPECT_TRUE(log.contains("error occurred in reqDevUpgradeR, ret_val = -3", 100));
}

// The camera has upgrade modes for the USB and MTP links only.
TEST(UpgradeRequest, OtherLinksAreRefused) {
    FakeTarget target;
    SystemCommands c(target);
    LogCapture log;
    for (int mode : {1, 3, -1})
        EXPECT_EQ(c.reqDevUpgradeR(mode, 0), -1) << mode;
    EXPECT_TRUE(target.sent.empty());
    EXPECT_TRUE(log.contains("reqDevUpgradeR: no upgrade mode for link 1", 100));
}

// A fresh directory from mkdtemp holds one real file; only that file is handed over, while a
// missing path and the existing directory both return -1, leaving one pending upload and nothing
// sent.
TEST(UploadHandOver, StoresExistingFilesOnly) {
    char pattern[] = "/tmp/korvel-upload-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path dir = pattern;
    const std::string file = (dir / "clip.mp4").string();
    std::ofstream(file) << "data";

    FakeTarget target;
    target.mode = kModeNet;
    SystemCommands c(target);
    LogCapture log;
    ASSERT_EQ(c.uploadFileToAppSd(file), 0);
    EXPECT_EQ(target.pendingUpload, file);
    const std::string missing = (dir / "missing.mp4").string();
    EXPECT_EQ(c.uploadFileToAppSd(missing), -1);
    EXPECT_TRUE(log.contains("file does not exist: " + missing, 100));
    EXPECT_EQ(c.uploadFileToAppSd(dir.string()), -1);
    EXPECT_EQ(target.pendingUploads, 1);
    EXPECT_EQ(target.pendingUpload, file);
    EXPECT_TRUE(target.sent.empty());
    std::filesystem::remove_all(dir);
}

// On both links the status and gimbal state are copied from the cache without a request, for the
// synchronous method and for method 2 alike; the callback is destroyed without being called, and a
// null output returns -1.
TEST(CachedAiRecords, NetworkAndMtpAnswerFromTheCache) {
    for (int mode : {kModeNet, kModeMtp}) {
        FakeTarget target;
        target.mode = mode;
        target.cache.aiStatus.value1 = 5;
        target.cache.gimbalState.values[8] = 2.5f;
        AiCommands c(target);
        CallbackProbe probe;
        AiStatus status;
        ASSERT_EQ(c.aiGetAiStatusR(&status, probe.make(), nullptr, GetMethodSync), 0);
        EXPECT_EQ(status.value1, 5);
        AiGimbalStateInfo state;
        ASSERT_EQ(c.aiGetGimbalStateR(&state, probe.make(), nullptr, GetMethod(2)), 0);
        EXPECT_EQ(state.values[8], 2.5f);
        EXPECT_TRUE(target.sent.empty());
        EXPECT_TRUE(probe.destroyed());
        EXPECT_EQ(*probe.calls, 0);
        EXPECT_EQ(c.aiGetAiStatusR(nullptr, probe.make(), nullptr, GetMethodSync), -1);
    }
}

// On USB the synchronous read sends a request and uses the queued reply: byte 0 of 10 becomes
// aiModeType 10 and byte 3 of 1 sets flag0 in the cache.
TEST(CachedAiRecords, SynchronousStatusReadRefreshesTheCache) {
    FakeTarget target;
    target.mode = kModeUsb;
    target.product = 3;
    Bytes answer(12, 0);
    answer[0] = 10, answer[3] = 1;
    target.replies.push_back({12, answer});
    AiCommands c(target);
    LogCapture log;
    AiStatus status;
    ASSERT_EQ(c.aiGetAiStatusR(&status, nullptr, nullptr, GetMethodSync), 0);
    EXPECT_EQ(target.cache.aiStatus.aiModeType, 10);
    EXPECT_TRUE(target.cache.aiStatus.flag0);
    EXPECT_TRUE(log.contains("AI Status: 1 0 0 0.000000", 400));
}

// On the network link the attitude is values 3 to 5 of the cached gimbal state; MTP asks the camera.
TEST(CachedAiRecords, NetworkAttitudeComesFromTheGimbalState) {
    // Cached state values 3, 4 and 5 are returned as x, y and z without sending anything, and a
    // null output array is refused with -1.
    FakeTarget target;
    target.mode = kModeNet;
    target.cache.gimbalState.values[3] = 1.0f;
    target.cache.gimbalState.values[4] = -2.0f;
    target.cache.gimbalState.values[5] = 3.5f;
    GimbalCommands c(target);
    LogCapture log;
    CallbackProbe probe;
    float xyz[3] = {};
    ASSERT_EQ(c.gimbalGetAttitudeInfoR(xyz, probe.make(), nullptr, GetMethodSync), 0);
    EXPECT_EQ(xyz[0], 1.0f);
    EXPECT_EQ(xyz[1], -2.0f);
    EXPECT_EQ(xyz[2], 3.5f);
    EXPECT_TRUE(target.sent.empty());
    EXPECT_TRUE(probe.destroyed());
    EXPECT_EQ(c.gimbalGetAttitudeInfoR(nullptr, probe.make(), nullptr, GetMethodSync), -1);

    // A failed read leaves the caller's floats zeroed.
    target.mode = kModeMtp;
    // With MTP and no reply queued the read fails, and the array that held 1, -2 and 3.5 from the
    // read above is left zeroed.
    EXPECT_EQ(c.gimbalGetAttitudeInfoR(xyz, probe.make(), nullptr, GetMethodSync), -1);
    EXPECT_EQ(xyz[0], 0.0f);
    EXPECT_EQ(xyz[2], 0.0f);
}

} // namespace
} // namespace korvel
