// The message channel of an MtpDevice against camsim's responder: vendor operations out, vendor events in.
#include <gtest/gtest.h>

#include "korvel/base/bytes.h"
#include "korvel/device/identity_queries.h"
#include "korvel/link/mtp_channel.h"
#include "korvel/link/xu_operations.h"
#include "korvel/protocol/frame_codec.h"
#include "mtp_rig.h"
#include "sim/status_report.h"
#include "sim_support/device_rig.h"

using namespace korvel;
using namespace korvel::test;

namespace {

using Bytes = std::vector<uint8_t>;

void pushMessage(camsim::PtpResponder& responder, size_t parts, uint32_t start) {
    for (size_t i = 0; i < parts; ++i) {
        platform::PtpEvent e;
        e.code = i == 0 ? 0xC000 : i + 1 == parts ? 0xC002 : 0xC001;
        const uint32_t v = start + static_cast<uint32_t>(i);
        e.params = {v, v, v};
        responder.pushEvent(e);
    }
}

} // namespace

TEST(MtpChannel, VendorQueries) {
    MtpRig r;
    ASSERT_TRUE(r.device->open());
    EXPECT_EQ(r.device->openSdWritePermission(), 0);
    r.responder->setSdWritable(false);
    EXPECT_EQ(r.device->openSdWritePermission(), -1);
    r.responder->setSdWritable(true);
    r.responder->setVendorQueriesFail(true);
    EXPECT_EQ(r.device->openSdWritePermission(), -1);
    r.responder->setVendorQueriesFail(false);

    // The upgrade program's version: one little-endian 32-bit value (the camera's is 1).
    Bytes answer;
    ASSERT_EQ(r.device->query(4096, answer), 0);
    EXPECT_EQ(answer, (Bytes{1, 0, 0, 0}));
    // An answer longer than the caller's buffer fails and reports no length.
    uint8_t small[2];
    uint32_t len = sizeof small;
    EXPECT_EQ(r.device->vendorQuery(4096, small, len), -1);
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(r.device->query(77, answer), -1); // a parameter the camera does not know
}

TEST(MtpChannel, EventPartsBecomeQueuedMessages) {
    MtpRig r;
    ASSERT_TRUE(r.device->open());
    pushMessage(*r.responder, 3, 0x01020304);
    ASSERT_TRUE(eventually([&] { return r.device->queuedMessages() == 1; }));
    uint8_t buf[1024];
    ASSERT_EQ(r.device->receiveMessage(buf, sizeof buf), 36);
    EXPECT_EQ(Bytes(buf, buf + 4), (Bytes{4, 3, 2, 1}));
    EXPECT_EQ(Bytes(buf + 24, buf + 28), (Bytes{6, 3, 2, 1}));
    EXPECT_EQ(r.device->receiveMessage(buf, sizeof buf), -1);
}

TEST(MtpChannel, OverLongMessagesNeitherOverrunNorBlock) {
    MtpRig r;
    ASSERT_TRUE(r.device->open());
    // 400 parts (4800 bytes) do not fit the 4096-byte buffer; 86 parts (1032 bytes) fit it but not the
    // receive loop's 1024 bytes; the two-part message behind them must still arrive.
    pushMessage(*r.responder, 400, 1);
    pushMessage(*r.responder, 86, 1);
    pushMessage(*r.responder, 2, 7);
    ASSERT_TRUE(eventually([&] { return r.device->queuedMessages() == 2; }));
    uint8_t buf[1024];
    EXPECT_EQ(r.device->receiveMessage(buf, sizeof buf), -1);
    ASSERT_EQ(r.device->receiveMessage(buf, sizeof buf), 24);
    EXPECT_EQ(buf[0], 7);
    EXPECT_TRUE(r.log.containsFragment("longer than 4096 bytes"));
}

TEST(MtpChannel, DeviceLinkedByMtpIsControlledThroughTheChannel) {
    auto rig = startedRig(SimLink::Mtp, ZelvixKiteAir);
    ASSERT_TRUE(rig);
    Device& dev = *rig->device;
    EXPECT_EQ(dev.devSn(), rig->camera->config().serial);

    // A setter travels out as a vendor operation; a getter's answer comes back in vendor events.
    ASSERT_EQ(dev.sysMgSetLedBrightnessR(37), 0);
    unsigned char led = 0;
    ASSERT_TRUE(eventually([&] { return dev.sysMgGetLedBrightnessR(led) == 0 && led == 37; }));
    std::string name;
    ASSERT_EQ(dev.sysMgGetDeviceNameR(name), 0);
    EXPECT_EQ(name, rig->camera->config().deviceName);

    // The upgrade program's version both ways: the protocol request and the vendor query.
    auto responder = rig->sim->responderAt(rig->portableId);
    ASSERT_TRUE(responder);
    EXPECT_EQ(rig->d().conn->links().mtp.device()->isOpen(), true);
    EXPECT_EQ(getUgProgramVer(rig->d().conn->engine()), rig->camera->config().ugProgramVer);
    EXPECT_EQ(ugGetProgramVer(*rig->d().conn), rig->camera->config().ugProgramVer);
    const std::vector<uint16_t> ops = responder->operations();
    EXPECT_GE(std::count(ops.begin(), ops.end(), 0x9701), 1); // the second asked the vendor query
}

TEST(MtpChannel, DeviceFileOperationsNormaliseTheirDirectories) {
    LogCapture log;
    auto rig = startedRig(SimLink::Mtp, ZelvixKiteAir);
    ASSERT_TRUE(rig);
    Device& dev = *rig->device;
    TempDir local;
    const std::string file = local.write("f.bin", {9, 8, 7});
    std::filesystem::create_directory(rig->storage->path() / "up");

    ASSERT_EQ(dev.mtpCopyFileToDir(file, "", {}), 0); // an empty directory is the root
    EXPECT_EQ(readFile(rig->storage->path() / "f.bin"), (Bytes{9, 8, 7}));
    ASSERT_EQ(dev.mtpCopyFileToDir(file, "up", {}), 0); // a slash is added
    EXPECT_TRUE(std::filesystem::exists(rig->storage->path() / "up" / "f.bin"));
    ASSERT_EQ(dev.mtpSetCurrentDir("up"), 0);
    ASSERT_EQ(dev.mtpCopyFileToDir(local.write("g.bin", {1}), ".", {}), 0);
    EXPECT_TRUE(std::filesystem::exists(rig->storage->path() / "up" / "g.bin"));
    std::string cwd;
    ASSERT_EQ(dev.mtpGetCurrentDir(cwd), 0);
    EXPECT_EQ(cwd, "/up/");

    std::list<MtpFileInfo> files;
    EXPECT_EQ(dev.mtpGetDirFileInfo("", files), -1);
    EXPECT_EQ(dev.mtpCreateDir("", "/"), -1);
    EXPECT_EQ(dev.mtpCancelTransaction(), 0);
    EXPECT_EQ(dev.mtpOpenSdWritePermission(), 0);
}

TEST(MtpChannel, FileOperationsOnOtherLinksFail) {
    LogCapture log;
    auto rig = startedRig(SimLink::Usb, ZelvixKiteAir);
    ASSERT_TRUE(rig);
    std::string cwd;
    EXPECT_EQ(rig->device->mtpGetCurrentDir(cwd), -1);
    EXPECT_EQ(rig->device->mtpOpenSdWritePermission(), -1);
    EXPECT_TRUE(log.containsFragment("not linked by MTP"));
}

TEST(MtpChannel, StatusQueryAnswersWithTheCamerasStatusFrame) {
    MtpRig r;
    ASSERT_TRUE(r.device->open());
    Bytes answer;
    EXPECT_EQ(r.device->query(0, answer), -1); // the camera has no status to give yet
    r.responder->setStatusMessage({0x08, 0x01});
    ASSERT_EQ(r.device->query(0, answer), 0);
    // A one-way V3 frame (product type 3) of the status report (wire set 2, id 112) with the two bytes.
    DevMsg msg;
    msg.linkMode = kLinkMtp;
    ASSERT_EQ(decodeV3(answer.data(), answer.size(), &msg), kFrameOk);
    EXPECT_EQ(msg.frameType, kFrameOneWay);
    EXPECT_EQ(msg.cmdSet, 2);
    EXPECT_EQ(msg.cmdId, 112);
    EXPECT_EQ(Bytes(msg.payload + 1, msg.payload + 3), (Bytes{0x08, 0x01}));
}

TEST(MtpChannel, StatusReadTakesOneQueuedMessage) {
    LogCapture log;
    auto rig = startedRig(SimLink::Mtp, ZelvixKiteAir);
    ASSERT_TRUE(rig);
    // With the loop stopped the status read is the only reader of the queue.
    rig->d().conn->loop().stop();
    auto mtp = rig->d().conn->links().mtp.device();
    uint8_t drain[1024];
    while (mtp->receiveMessage(drain, sizeof drain) >= 0) {
    }
    CameraStatus status;
    std::fill(std::begin(status.data), std::end(status.data), 0x5A);
    ASSERT_EQ(rig->device->cameraGetCameraStatusU(status), 0);
    EXPECT_TRUE(log.contains("failed to get camera status"));
    EXPECT_EQ(status.data[0], 0x5A); // untouched

    camsim::StatusReport report;
    report.settings.image[0] = 77; // brightness
    ASSERT_TRUE(rig->camera->sendStatus(camsim::encodeStatusReport(report)));
    ASSERT_TRUE(eventually([&] { return mtp->queuedMessages() == 1; }));
    ASSERT_EQ(rig->device->cameraGetCameraStatusU(status), 0);
    EXPECT_EQ(mtp->queuedMessages(), 0u);
    EXPECT_NE(status.data[0], 0x5A);
    // The message went through the status handling: the brightness getter answers from the cache it filled.
    int brightness = -1;
    ASSERT_EQ(rig->device->cameraGetImageBrightnessR(brightness), 0);
    EXPECT_EQ(brightness, 77);
}
