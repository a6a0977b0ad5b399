// Opening the three links, the extension-unit wrappers, and the link-management, upgrade and maintenance
// messages with their bytes as the camera receives them.
#include <gtest/gtest.h>

#include "korvel/link/link_messages.h"
#include "korvel/link/xu_operations.h"
#include "rig.h"
#include "support/log_capture.h"

namespace korvel::test {
namespace {

using namespace std::chrono_literals;

// Narrow copy of the device path used to build the expected log lines, which print the path as
// plain text.
const std::string kPath = "usb#vid_3564&pid_fef6#cam0";

// ---- Network link -------------------------------------------------------------------------------------

TEST(NetLinkTest, WirelessAddressIsUsedWhenTheOthersAreEmpty) {
    // Set before anything is built and set back to 1.0 at the end, so other tests run at normal
    // speed.
    Clock::setTimeScaleForTesting(kTestTimeScale);
    FakeUdpCamera camera(true, "127.0.0.3");
    camera.answerAll([](const HostFrame&) { return Bytes{0x42}; });
    TestHost host;
    LinkTarget target;
    target.wirelessIp = "127.0.0.3";
    target.cameraPort = camera.port();
    LogCapture log;
    // Only the wireless address is filled in, so the log line naming the destination shows which
    // of the three addresses was picked.
    DeviceConnection conn(host, target);
    ASSERT_EQ(conn.open(), 0);
    EXPECT_TRUE(log.contains("openNet dst ip: 127.0.0.3", 400));
    const uint16_t port = conn.links().net.localPort();
    EXPECT_TRUE(log.contains("local ip: 127.0.0.1 : " + std::to_string(port) + ", family = 2", 400));

    DevMsg msg = serialNumberRequest(conn.engine());
    uint8_t buf[kMaxPayload];
    // The single byte 0x42 from the fake camera comes back as a payload of length 1.
    EXPECT_EQ(conn.engine().sendMsgSync(&msg, buf, sizeof(buf), 1), 1);
    EXPECT_EQ(buf[0], 0x42);
    conn.close();
    Clock::setTimeScaleForTesting(1.0);
}

// One failed network open: the three addresses to try and the log text the failure must produce.
struct OpenFailureCase {
    const char* name;
    std::string source, wired, wireless;
    const char* log;
};

class NetOpenFailureTest : public ::testing::TestWithParam<OpenFailureCase> {};

TEST_P(NetOpenFailureTest, FailsWithItsTextAndStartsNoLoop) {
    const OpenFailureCase& c = GetParam();
    TestHost host;
    LinkTarget target;
    target.sourceIp = c.source;
    target.wiredIp = c.wired;
    target.wirelessIp = c.wireless;
    LogCapture log;
    DeviceConnection conn(host, target);
    EXPECT_EQ(conn.open(), -1);
    EXPECT_TRUE(log.contains(c.log, 100));
    // A failed open leaves the socket closed, and the direct write below fails with
    // kSendWriteFailed because no link is open.
    EXPECT_FALSE(conn.links().net.isOpen());
    DevMsg msg = conn.engine().message(1, 79, 1);
    EXPECT_EQ(conn.engine().sendMsgAsyncDirectly(&msg), kSendWriteFailed);
}

INSTANTIATE_TEST_SUITE_P(Net, NetOpenFailureTest,
                         ::testing::Values(OpenFailureCase{"NoAddress", "", "", "", "no valid ip"},
                                           OpenFailureCase{"NotAnAddress", "", "camera.local", "127.0.0.1",
                                                           "socket connect error"}),
                         [](const ::testing::TestParamInfo<OpenFailureCase>& info) {
                             return info.param.name;
                         });

// ---- USB video link ------------------------------------------------------------------------------------

class UsbLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::setTimeScaleForTesting(kTestTimeScale);
        camera = std::make_shared<FakeUvcCamera>(true);
        backend = std::make_shared<FakeUvcPlatform>();
        // A second device on another path, which the open must skip; the log line about ignoring
        // it checks this.
        backend->plug(L"usb#vid_046d&pid_0825#other", L"Other Cam", std::make_shared<FakeUvcCamera>(true));
        backend->plug(L"usb#vid_3564&pid_fef6#cam0", L"ZELVIX Cam", camera);
        platform::setPlatform(backend);
    }
    void TearDown() override {
        // Cleared so that no later test finds this fixture's fake backend still installed.
        platform::setPlatform(nullptr);
        Clock::setTimeScaleForTesting(1.0);
    }

    std::shared_ptr<FakeUvcCamera> camera;
    std::shared_ptr<FakeUvcPlatform> backend;
};

TEST_F(UsbLinkTest, OpensTheDeviceWithItsPathAndAgainReportsItOpen) {
    LogCapture log;
    UsbLink link(L"usb#vid_3564&pid_fef6#cam0", L"ZELVIX Cam");
    EXPECT_EQ(link.open(), 0);
    EXPECT_TRUE(log.contains("ignore device usb#vid_046d&pid_0825#other", 400));
    EXPECT_TRUE(log.contains("found device: " + kPath, 400));
    EXPECT_TRUE(log.contains("open successfully: ZELVIX Cam", 400));
    EXPECT_TRUE(log.contains("                   " + kPath, 400));
    EXPECT_TRUE(log.contains("!!!extension_prop success!!!", 400));
    // The fake lacks the processing-unit node interface: logged, and the open still succeeds.
    EXPECT_TRUE(log.contains("uvc_IVideoProcAmp_Get failed", 200));
    EXPECT_FALSE(link.controls().videoProcNode);
    EXPECT_TRUE(link.controls().cameraControl);

    // A second open returns 0 without opening the device again; backend->opens() stays at 1.
    EXPECT_EQ(link.open(), 0);
    EXPECT_TRUE(log.contains("filter is created", 200));
    EXPECT_TRUE(log.contains("device was already opened: ZELVIX Cam - " + kPath, 200));
    EXPECT_EQ(backend->opens(), 1);
}

TEST_F(UsbLinkTest, UnknownPathFailsToOpen) {
    LogCapture log;
    UsbLink link(L"usb#vid_3564&pid_fef0#missing", L"Gone");
    EXPECT_EQ(link.open(), -1);
    EXPECT_TRUE(log.contains("create filter failed", 100));
    EXPECT_FALSE(link.isOpen());
    // Asking for formats on a link that never opened returns an empty list and logs that the
    // filter is missing.
    EXPECT_TRUE(link.videoFormatInfo().empty());
    EXPECT_TRUE(log.contains("capture filter not inited", 100));
    uint8_t block[kUsbMaxFrame];
    // Transfers on the unopened link fail with -1 and log that it is not open yet.
    EXPECT_EQ(link.xuGet(kXuControl, block), -1);
    EXPECT_TRUE(log.contains("not open yet: usb#vid_3564&pid_fef0#missing", 100));
    EXPECT_TRUE(log.contains("usb#vid_3564&pid_fef0#missing uvc_xu_init failed", 200));
}

TEST_F(UsbLinkTest, MissingExtensionUnitIsLoggedAndTransfersFail) {
    camera->extensionUnit = false;
    LogCapture log;
    UsbLink link(L"usb#vid_3564&pid_fef6#cam0", L"ZELVIX Cam");
    // A missing extension unit does not fail the open itself; only the transfers fail.
    EXPECT_EQ(link.open(), 0);
    EXPECT_TRUE(
        log.contains("could not get IKsControl instance associated with video input device " + kPath, 100));
    EXPECT_TRUE(log.contains("uvc_xu_init failed", 200));
    uint8_t block[kUsbMaxFrame] = {};
    EXPECT_EQ(link.xuSet(kXuControl, block), -1);
    EXPECT_TRUE(log.contains(kPath + " uvc_xu_init failed", 200));
    // Found later, it is located on the next transfer.
    camera->extensionUnit = true;
    // The unit is looked up again on each transfer until it is found, so this transfer succeeds
    // once the fake offers it.
    EXPECT_EQ(link.xuSet(kXuControl, block), 0);
}

TEST_F(UsbLinkTest, VideoFormatsGiveFrameRatesFromTheirIntervals) {
    // Each entry holds a format code, width, height and two frame intervals. The expected rates
    // fit 10,000,000 divided by the interval, truncated: 10,000,000 / 333,333 gives 30 as the
    // maximum and 10,000,000 / 666,666 gives 15 as the minimum.
    camera->formats = {{0x47504A4D, 1280, 720, 333333, 666666}, {0x32595559, 640, 480, 0, 10000000}};
    UsbLink link(L"usb#vid_3564&pid_fef6#cam0", L"ZELVIX Cam");
    ASSERT_EQ(link.open(), 0);
    const std::vector<VideoFormatInfo> formats = link.videoFormatInfo();
    ASSERT_EQ(formats.size(), 2u);
    EXPECT_EQ(formats[0].width, 1280);
    EXPECT_EQ(formats[0].height, 720);
    EXPECT_EQ(formats[0].maxFrameRate, 30);
    EXPECT_EQ(formats[0].minFrameRate, 15);
    EXPECT_EQ(formats[0].formatCode, 0x47504A4Du);
    EXPECT_EQ(formats[1].maxFrameRate, 0); // an interval of 0 gives no rate rather than a division by zero
    EXPECT_EQ(formats[1].minFrameRate, 1);
    // Kept after the first call.
    camera->formats.clear();
    EXPECT_EQ(link.videoFormatInfo().size(), 2u);
}

TEST_F(UsbLinkTest, PairedMicrophoneIsFoundAtOpen) {
    // The fake reports an audio device belonging to the camera. The open pairs it and logs both
    // paths.
    camera->audio = platform::AudioDeviceInfo{L"Microphone (ZELVIX Cam)", L"audio#cam0"};
    LogCapture log;
    UsbLink link(L"usb#vid_3564&pid_fef6#cam0", L"ZELVIX Cam");
    ASSERT_EQ(link.open(), 0);
    EXPECT_TRUE(log.contains("video: " + kPath, 300));
    EXPECT_TRUE(log.contains("audio: audio#cam0", 400));
    EXPECT_TRUE(log.contains("audio attached: Microphone (ZELVIX Cam)", 300));
    ASSERT_TRUE(link.pairedAudio());
    EXPECT_EQ(link.pairedAudio()->friendlyName, L"Microphone (ZELVIX Cam)");
}

// ---- Extension-unit wrappers ---------------------------------------------------------------------------

struct WrapperCase {
    const char* name;
    // Turns the wrapper's result into a bool: some wrappers return bool, others int with 0 for
    // success.
    std::function<bool(DeviceConnection&)> call; // true when it reported success
    // Log text for the wrong-mode refusal. Getters and setters each have their own text.
    const char* modeText;
};

class XuWrapperOffUsbTest : public ::testing::TestWithParam<WrapperCase> {};

TEST_P(XuWrapperOffUsbTest, FailsWithTheModeAndItsOwnText) {
    const WrapperCase& c = GetParam();
    TestHost host; // network mode
    // An empty target with the default host stays in network mode, so every extension-unit wrapper
    // must refuse.
    DeviceConnection conn(host, LinkTarget{});
    LogCapture log;
    EXPECT_FALSE(c.call(conn));
    EXPECT_TRUE(log.contains(c.modeText, 100));
    // Besides the mode text, each wrapper logs its own name followed by " failed".
    EXPECT_TRUE(log.contains(std::string(c.name) + " failed", 100));
}

// Global, so the captureless lambdas in the cases below can pass a full-size block without
// capturing anything.
uint8_t g_block[kUsbMaxFrame];

INSTANTIATE_TEST_SUITE_P(
    Wrappers, XuWrapperOffUsbTest,
    ::testing::Values(
        WrapperCase{"transFileMagicGet", [](DeviceConnection& c) { return transFileMagicGet(c, g_block); },
                    "uvcExtGet not in uvc mode: 1"},
        WrapperCase{"transFileStart", [](DeviceConnection& c) { return transFileStart(c, g_block); },
                    "uvcExtSet not in uvc mode: 1"},
        WrapperCase{"transFileTrans", [](DeviceConnection& c) { return transFileTrans(c, g_block) == 0; },
                    "uvcExtSet not in uvc mode: 1"},
        WrapperCase{"transFileTransStateGet",
                    [](DeviceConnection& c) { return transFileTransStateGet(c, g_block) == 0; },
                    "uvcExtGet not in uvc mode: 1"},
        WrapperCase{"ugSyscall", [](DeviceConnection& c) { return ugSyscall(c, g_block); },
                    "uvcExtSet not in uvc mode: 1"},
        WrapperCase{"ugUpCmd", [](DeviceConnection& c) { return ugUpCmd(c, g_block); },
                    "uvcExtSet not in uvc mode: 1"},
        WrapperCase{"ugUpCmdState", [](DeviceConnection& c) { return ugUpCmdState(c, g_block); },
                    "uvcExtGet not in uvc mode: 1"}),
    [](const ::testing::TestParamInfo<WrapperCase>& info) { return info.param.name; });

TEST(XuWrapperTest, WrappersUseTheirSelectorsOnUsb) {
    Rig rig(LinkKind::kUsbV3);
    ASSERT_EQ(rig.conn->links().usb.open(), 0);
    // Blocks the fake returns per selector: selector 7 serves the program version, selector 6 the
    // magic value.
    rig.uvc->readBlocks[7] = {0x04, 0x03, 0x02, 0x01};
    rig.uvc->readBlocks[6] = {0x5A};
    uint8_t block[kUsbMaxFrame] = {0x11};
    // The four bytes are read low byte first: 04 03 02 01 gives 0x01020304.
    EXPECT_EQ(ugGetProgramVer(*rig.conn), 0x01020304u);
    EXPECT_TRUE(transFileMagicGet(*rig.conn, block));
    EXPECT_EQ(block[0], 0x5A);
    // The magic read overwrote block[0] with 0x5A; setting 0x33 marks the block the setters below
    // send.
    block[0] = 0x33;
    EXPECT_TRUE(ugSyscall(*rig.conn, block));
    EXPECT_TRUE(ugUpCmd(*rig.conn, block));
    EXPECT_TRUE(transFileStart(*rig.conn, block));
    EXPECT_EQ(transFileTrans(*rig.conn, block), 0);
    // The four setters called above must each have written exactly one full-size block, starting
    // with 0x33, to one of these selectors.
    for (uint8_t selector : {3, 5, 1, 6}) {
        ASSERT_EQ(rig.uvc->written[selector].size(), 1u) << int(selector);
        EXPECT_EQ(rig.uvc->written[selector][0].size(), kUsbMaxFrame);
        EXPECT_EQ(rig.uvc->written[selector][0][0], 0x33);
    }
}

TEST(XuWrapperTest, ProgramVersionOnTheOtherLinks) {
    Rig mtp(LinkKind::kMtpV3);
    mtp.mtp->programVersion = {0x0A, 0x00, 0x02, 0x01};
    // Low byte first over MTP as well: 0A 00 02 01 gives 0x0102000A.
    EXPECT_EQ(ugGetProgramVer(*mtp.conn), 0x0102000Au);
    // A one-byte answer is too short for a version, so the call returns 0 and logs the failure.
    mtp.mtp->programVersion = {0x0A};
    LogCapture log;
    EXPECT_EQ(ugGetProgramVer(*mtp.conn), 0u);
    EXPECT_TRUE(log.contains("ugGetProgramVer failed", 100));

    TestHost host; // network mode
    DeviceConnection net(host, LinkTarget{});
    // In network mode no version can be read at all, and the call returns 0.
    EXPECT_EQ(ugGetProgramVer(net), 0u);
}

// ---- MTP channel ---------------------------------------------------------------------------------------

TEST(MtpChannelTest, WithoutAPortableDeviceEverythingFailsCleanly) {
    TestHost host;
    host.mode = kLinkMtp;
    LinkTarget target;
    target.videoDevicePath = L"mtp-device-0";
    DeviceConnection conn(host, target);
    // No portable device exists for this path, so the open fails and every MTP operation after it
    // returns -1.
    EXPECT_EQ(conn.open(), -1);
    DevMsg msg = conn.engine().message(1, 79, 1);
    EXPECT_EQ(conn.engine().sendMsgAsyncDirectly(&msg), kSendWriteFailed);
    std::vector<uint8_t> data;
    EXPECT_EQ(conn.links().mtp.query(kMtpQueryStatus, data), -1);
    uint8_t buf[16];
    EXPECT_EQ(conn.links().mtp.receive(buf, sizeof(buf)), -1);
    LogCapture log;
    // Queuing still succeeds; the failure only shows when txMsg tries to write the entry and logs
    // it.
    ASSERT_EQ(conn.engine().sendMsgAsync(&msg, false), 0);
    conn.engine().txMsg();
    EXPECT_TRUE(log.contains("mtpSend failed in txMsg", 200));
}

// ---- Link-management, upgrade and maintenance messages --------------------------------------------------

class LinkMessagesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(rig.open(), 0); }

    HostFrame nextFrame() {
        const size_t n = rig.camera().receivedCount();
        // Waits until one more frame than already handed out has arrived. n is only printed if the
        // wait fails.
        EXPECT_TRUE(rig.camera().waitForFrames(seen_ + 1, 3s)) << n;
        // seen_ advances by one on each call, so frames are returned one at a time in arrival
        // order and none is skipped.
        return rig.camera().received().at(seen_++);
    }

    Rig rig{LinkKind::kNetV3};

private:
    size_t seen_ = 0;
};

TEST_F(LinkMessagesTest, RegisterClientCarriesTheHostNodeAndAddress) {
    // Empty answers are enough: registering waits for an answer and needs no payload from it.
    rig.answerAll([](const HostFrame&) { return Bytes{}; });
    EXPECT_EQ(routeSetRegisterClient(*rig.conn), 0);
    const HostFrame f = nextFrame();
    EXPECT_EQ(f.frameType, kFrameRequest);
    EXPECT_EQ(f.cmdSetWire, 1);
    EXPECT_EQ(f.cmdIdWire, 32);
    EXPECT_EQ(f.receiverWire, 1);
    // The host node 12 is both the frame's sender and the first payload byte.
    EXPECT_EQ(f.senderWire, 12);
    const uint16_t port = rig.conn->links().net.localPort();
    EXPECT_EQ(f.payload, (Bytes{12, 1, 0, 0x01, 0x00, 0x00, 0x7F, static_cast<uint8_t>(port),
                                static_cast<uint8_t>(port >> 8)}));
}

TEST_F(LinkMessagesTest, RegisterClientFailsWhenTheCameraIsSilent) {
    LogCapture log;
    EXPECT_EQ(routeSetRegisterClient(*rig.conn), -1);
    // A silent camera gives -3 in the log, and the caller gets -1.
    EXPECT_TRUE(log.contains("error occurred in routeSetRegisterClient, ret_val = -3", 100));
}

TEST_F(LinkMessagesTest, ShellCommandsUpTo256CharactersAreSent) {
    LogCapture log;
    EXPECT_EQ(ugRunShellCmd(*rig.conn, std::string(257, 'x')), -1);
    // The prefix is 37 characters, so 219 spaces pad it to exactly 256, the longest length
    // accepted; 257 is refused above.
    const std::string command = "cp /log/quen_log.tar.gz /app/updater/" + std::string(256 - 37, ' ');
    ASSERT_EQ(command.size(), 256u);
    EXPECT_EQ(ugRunShellCmd(*rig.conn, command), 0);
    const HostFrame f = nextFrame();
    EXPECT_EQ(f.frameType, kFrameOneWay);
    EXPECT_EQ(f.cmdSetWire, 8);
    EXPECT_EQ(f.cmdIdWire, 107);
    EXPECT_EQ(f.receiverWire, 13);
    EXPECT_EQ(f.payload, Bytes(command.begin(), command.end())); // no terminating zero
    // The 257-character command was refused before any write, so only the 256-character one
    // arrived.
    EXPECT_EQ(rig.camera().receivedCount(), 1u);                 // the long one was never sent
}

TEST_F(LinkMessagesTest, UpgradeHelpersAreWrittenAtOnceWhileThePauseIsSet) {
    rig.conn->loop().setUpgradePause(true);
    EXPECT_EQ(ugRequirePrepareLog(*rig.conn), 0);
    EXPECT_EQ(ugRunShellCmd(*rig.conn, "reboot &"), 0);
    EXPECT_EQ(routeSetKeepAlive(*rig.conn, true), 0);
    // Queue size 0 with the pause set shows these helpers write directly instead of queuing.
    EXPECT_EQ(rig.engine().queue().size(), 0u);
    const HostFrame prepare = nextFrame();
    EXPECT_EQ(prepare.cmdSetWire, 8);
    EXPECT_EQ(prepare.cmdIdWire, 106);
    EXPECT_TRUE(prepare.payload.empty());
    // Frames arrive in call order: prepare-log, then the shell command, then the keep-alive with
    // id 34.
    EXPECT_EQ(nextFrame().payload, (Bytes{'r', 'e', 'b', 'o', 'o', 't', ' ', '&'}));
    EXPECT_EQ(nextFrame().cmdIdWire, 34);
}

TEST_F(LinkMessagesTest, FactoryCopyRefusesPathsOf64CharactersOrMore) {
    LogCapture log;
    const std::string longPath(64, 'a');
    // 64 characters is refused for either path, and the log names which of the two was too long.
    EXPECT_EQ(factorySetCopyFile(*rig.conn, longPath, "/b", 1), -1);
    EXPECT_TRUE(log.contains("src file name is too long: " + longPath, 100));
    EXPECT_EQ(factorySetCopyFile(*rig.conn, "/a", longPath, 1), -1);
    EXPECT_TRUE(log.contains("dst file name is too long: " + longPath, 100));

    const std::string src(63, 's');
    EXPECT_EQ(factorySetCopyFile(*rig.conn, src, "/app/x", 7), 0);
    const HostFrame f = nextFrame();
    EXPECT_EQ(f.frameType, kFrameOneWay);
    EXPECT_EQ(f.cmdSetWire, 9);
    EXPECT_EQ(f.cmdIdWire, 103);
    EXPECT_EQ(f.receiverWire, 2);
    // The layout is a 64-byte source field, a 64-byte destination field, then the last argument in
    // byte 128. 63 characters still fit because the field keeps room for a terminating zero.
    Bytes expected(129, 0);
    std::copy(src.begin(), src.end(), expected.begin());
    const std::string dst = "/app/x";
    std::copy(dst.begin(), dst.end(), expected.begin() + 64);
    expected[128] = 7;
    EXPECT_EQ(f.payload, expected);
}

TEST_F(LinkMessagesTest, FtpSettingsAreThreeBytes) {
    EXPECT_EQ(factorySetFtpCfg(*rig.conn, true, false, 0x21), 0);
    const HostFrame f = nextFrame();
    EXPECT_EQ(f.cmdSetWire, 9);
    EXPECT_EQ(f.cmdIdWire, 102);
    // Each bool becomes one byte, 1 or 0, followed by the third argument unchanged.
    EXPECT_EQ(f.payload, (Bytes{1, 0, 0x21}));
}

TEST_F(LinkMessagesTest, LogDownloadIsRecordedForTheTransferStep) {
    EXPECT_FALSE(rig.conn->logDownload().pending());
    EXPECT_EQ(downloadLogFromDevice(*rig.conn, "/tmp/first.tar.gz"), 0);
    // A second call replaces the first path; both calls succeed and only one download stays
    // pending.
    EXPECT_EQ(downloadLogFromDevice(*rig.conn, "/tmp/second.tar.gz"), 0);
    EXPECT_TRUE(rig.conn->logDownload().pending());
    EXPECT_EQ(rig.conn->logDownload().path(), "/tmp/second.tar.gz");
    // Only the path is stored for a later transfer step; nothing is sent to the camera.
    EXPECT_EQ(rig.camera().receivedCount(), 0u);
}

TEST(LinkMessagesUsbTest, ShellCommandTooLongForOneTransferFailsWithItsText) {
    Rig rig(LinkKind::kUsbV3);
    ASSERT_EQ(rig.open(), 0);
    LogCapture log;
    // 60 characters is well under the 256 accepted on the network link, but on USB the command has
    // to fit one transfer, so it fails and logs -5.
    EXPECT_EQ(ugRunShellCmd(*rig.conn, std::string(60, 'x')), -1);
    EXPECT_TRUE(log.contains("error occurred in ugRunShellCmd, ret_val = -5", 100));
}

} // namespace
} // namespace korvel::test
