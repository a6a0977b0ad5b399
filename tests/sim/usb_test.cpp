// The USB personality through the simulated platform backend.
#include <gtest/gtest.h>

#include <atomic>

#include "host_frames.h"
#include "korvel/base/bytes.h"
#include "sim/camera.h"
#include "sim/sim_platform.h"

using namespace camsim;
using namespace camsim::test;
using namespace korvel::platform;

namespace {

// Copies into a zeroed fixed-size block and drops whatever does not fit. That is how a frame
// longer than one block is modelled as arriving cut.
XuBlock blockOf(const std::vector<uint8_t>& bytes) {
    XuBlock b{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), b.size()), b.begin());
    return b;
}

// Members initialise top to bottom: the platform exists before the camera is plugged, and the path
// exists before openUvc reads it.
struct Plugged {
    SimPlatform platform;
    std::shared_ptr<Camera> camera = std::make_shared<Camera>(CameraConfig{});
    std::wstring path = platform.plugUsb(camera);
    std::unique_ptr<UvcDevice> device = platform.openUvc(path);
};

} // namespace

TEST(SimPlatform, PlugListsTheDeviceWithItsUsbIds) {
    Plugged p;
    EXPECT_NE(p.path.find(L"VID_3564&PID_FEF6"), std::wstring::npos);
    ASSERT_EQ(p.platform.videoDevices().size(), 1u);
    EXPECT_EQ(p.platform.videoDevices()[0].devicePath, p.path);
    EXPECT_EQ(p.camera->link(), Link::Usb);
    ASSERT_TRUE(p.device);
    EXPECT_TRUE(p.device->initExtensionUnit());
    // An unknown path yields a null device instead of a handle.
    EXPECT_FALSE(p.platform.openUvc(L"nothing"));
}

TEST(SimPlatform, MessageSelectorCarriesOneFramePerBlock) {
    Plugged p;
    XuBlock in{};
    EXPECT_EQ(p.device->xuGet(2, in), kOk);
    // A read with nothing pending returns kOk and an all-zero block, not an error.
    EXPECT_EQ(in, XuBlock{}); // nothing pending: all zero

    // The camera's answer to this frame comes back through the next read on the same selector 2.
    EXPECT_EQ(
        p.device->xuSet(2, blockOf(hostV3(HostV3().seq(4).set(8).id(16).sender(10).token(std::nullopt)))),
        kOk);
    ASSERT_EQ(p.device->xuGet(2, in), kOk);
    // The reply fills only the first 20 bytes, ending with its four-byte payload; the rest of the
    // block must stay zero.
    const Reply r = readV3(std::vector<uint8_t>(in.begin(), in.begin() + 16 + 4));
    EXPECT_TRUE(r.crcOk);
    EXPECT_EQ(r.seq, 4);
    EXPECT_EQ(r.payload, (std::vector<uint8_t>{4, 3, 2, 1}));
    EXPECT_TRUE(std::all_of(in.begin() + 20, in.end(), [](uint8_t b) { return b == 0; }));
}

TEST(SimPlatform, FrameLongerThanABlockArrivesCutAndIsRefused) {
    Plugged p;
    // 12 + 4 + 48 = 64 bytes: the last four never reach the camera.
    const auto frame = hostV3(HostV3()
                                  .frameType(1)
                                  .set(2)
                                  .id(97)
                                  .receiver(2)
                                  .sender(10)
                                  .token(std::nullopt)
                                  .payload(std::vector<uint8_t>(48, 7)));
    ASSERT_EQ(frame.size(), 64u);
    // The transfer itself reports kOk. The refusal shows only in the camera's record of received
    // frames, and setting (2, 97) is never stored.
    EXPECT_EQ(p.device->xuSet(2, blockOf(frame)), kOk);
    const ReceivedFrame rec = p.camera->received().back();
    EXPECT_FALSE(rec.accepted);
    EXPECT_EQ(rec.reject, "payload cut off");
    EXPECT_FALSE(p.camera->settings().get(2, 97));
}

// Selector 6 reads back the status block exactly as set on the camera. Selector 7 answers
// according to what was last written to it: the version before any preset command, then preset
// replies.
TEST(SimPlatform, StatusPresetAndProgramVersionSelectors) {
    Plugged p;
    StatusBlock status{};
    status[0] = 60;
    status[42] = 1;
    p.camera->setStatusBlock(status);
    XuBlock in{};
    ASSERT_EQ(p.device->xuGet(6, in), kOk);
    EXPECT_EQ(in, status);

    ASSERT_EQ(p.device->xuGet(7, in), kOk);
    EXPECT_EQ(korvel::getLe32(in.data()), 1u); // upgrade program version

    // Add preset 3 at pan 1.50, tilt -0.25, name "door"; query it back; query a missing one.
    const auto add = korvel::ByteWriter()
                         .u8(0)
                         .u8(3)
                         .le16(150)
                         .le16(static_cast<uint16_t>(-25))
                         .le16(0)
                         .le16(0)
                         .u8(4)
                         .bytes("door", 4)
                         .take();
    ASSERT_EQ(p.device->xuSet(7, blockOf(add)), kOk);
    // Block {2, 1, 3} queries preset 3. The answer mirrors the add block's layout after a leading
    // 0xAA, 1, 0: pan 150 and tilt -25 as little-endian 16-bit values (0xE7 0xFF), two zero
    // fields, name length 4, then the name.
    ASSERT_EQ(p.device->xuSet(7, blockOf({2, 1, 3})), kOk);
    ASSERT_EQ(p.device->xuGet(7, in), kOk);
    EXPECT_EQ((std::vector<uint8_t>(in.begin(), in.begin() + 17)),
              (std::vector<uint8_t>{0xAA, 1, 0, 3, 150, 0, 0xE7, 0xFF, 0, 0, 0, 0, 4, 'd', 'o', 'o', 'r'}));
    // Preset 9 was never added. The reply still starts with 0xAA, and the test only requires byte
    // 2 to be nonzero.
    ASSERT_EQ(p.device->xuSet(7, blockOf({2, 1, 9})), kOk);
    ASSERT_EQ(p.device->xuGet(7, in), kOk);
    EXPECT_EQ(in[0], 0xAA);
    EXPECT_NE(in[2], 0);

    // Transfers are logged in call order, so entry 0 is the selector-6 read that opened the test.
    const auto transfers = p.camera->xuTransfers();
    ASSERT_GE(transfers.size(), 2u);
    EXPECT_TRUE(transfers[0].set == false && transfers[0].selector == 6);
}

// xuFailures = 2 fails the next two transfers, gets and sets alike, with the chosen code; the
// third succeeds. The transfer log records the injected code as the result.
TEST(SimPlatform, InjectedExtensionUnitFailuresUseTheGivenCode) {
    for (int code : {kErrFailed, kErrNotConnected}) {
        Plugged p;
        p.camera->editFaults([&](Faults& f) {
            f.xuFailures = 2;
            f.xuFailureCode = code;
        });
        XuBlock b{};
        EXPECT_EQ(p.device->xuGet(6, b), code);
        EXPECT_EQ(p.device->xuSet(6, b), code);
        EXPECT_EQ(p.device->xuGet(6, b), kOk);
        EXPECT_EQ(p.camera->xuTransfers().at(0).result, code);
    }
}

// The count of 2 is used up only by selector-6 reads. The selector-7 read and the selector-6 write
// pass without touching it, so the third selector-6 read succeeds and the count ends at 0.
TEST(SimPlatform, RefusedStatusReadsLeaveOtherSelectorsWorking) {
    Plugged p;
    p.camera->editFaults([](Faults& f) { f.refuseStatusReads = 2; });
    XuBlock b{};
    EXPECT_EQ(p.device->xuGet(7, b), kOk);
    EXPECT_EQ(p.device->xuGet(6, b), kErrFailed);
    XuBlock flip{};
    flip[0] = 0x14, flip[1] = 1, flip[2] = 1; // a control block the camera takes
    EXPECT_EQ(p.device->xuSet(6, flip), kOk);
    EXPECT_EQ(p.device->xuGet(6, b), kErrFailed);
    EXPECT_EQ(p.device->xuGet(6, b), kOk);
    EXPECT_EQ(p.camera->faults().refuseStatusReads, 0);
}

// After unplug the open handle still exists, but every call on it reports kErrNotConnected,
// initExtensionUnit fails, and the device list is empty.
TEST(SimPlatform, UnplugDisconnectsOpenHandles) {
    Plugged p;
    p.platform.unplug(p.path);
    EXPECT_TRUE(p.platform.videoDevices().empty());
    XuBlock b{};
    EXPECT_EQ(p.device->xuGet(2, b), kErrNotConnected);
    EXPECT_EQ(p.device->xuSet(2, b), kErrNotConnected);
    EXPECT_FALSE(p.device->initExtensionUnit());
}

// Ranges come from the camera. White balance starts at 2800 in steps of 100, so 5050 (2250 above
// the minimum) is off step. An auto flag is refused on a control without auto, and an unsupported
// property gives kErrNoInterface.
TEST(SimPlatform, StandardControlsRefuseWhatTheCameraCannotTake) {
    Plugged p;
    ControlRange range;
    ASSERT_EQ(p.device->procAmpRange(kProcAmpWhiteBalance, range), kOk);
    EXPECT_EQ(range.min, 2800);
    EXPECT_EQ(range.step, 100);
    struct Case {
        const char* name;
        int property;
        int32_t value;
        int32_t flags;
        int result;
    };
    const Case cases[] = {
        {"in range", kProcAmpBrightness, 70, kControlFlagManual, kOk},
        {"above max", kProcAmpBrightness, 101, kControlFlagManual, kErrFailed},
        {"off step", kProcAmpWhiteBalance, 5050, kControlFlagManual, kErrFailed},
        {"auto without auto", kProcAmpBrightness, 50, kControlFlagAuto, kErrFailed},
        {"auto where offered", kProcAmpWhiteBalance, 0, kControlFlagAuto, kOk},
        {"no such control", kProcAmpColorEnable, 1, kControlFlagManual, kErrNoInterface},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(p.device->procAmpSet(c.property, c.value, c.flags), c.result);
    }
    // Only the accepted manual set of 70 is stored; the refused brightness sets left it unchanged.
    int32_t value = 0, flags = 0;
    ASSERT_EQ(p.device->procAmpGet(kProcAmpBrightness, value, flags), kOk);
    EXPECT_EQ(value, 70);
    EXPECT_EQ(flags, kControlFlagManual);

    // put_PanTilt is absolute: any position of the pan (-170..170) and tilt (-30..90) ranges, well beyond
    // the relative (speed) ranges of -10..10.
    EXPECT_EQ(p.device->putPanTilt(150, 80, kControlFlagManual), kOk);
    EXPECT_EQ(p.camera->controls().panTiltPosition(), (std::pair<int32_t, int32_t>{150, 80}));
    // Out-of-range targets (pan 171, tilt -31) are refused without moving. The position stays
    // (150, 80) and only one move is logged.
    EXPECT_EQ(p.device->putPanTilt(171, 0, kControlFlagManual), kErrFailed);
    EXPECT_EQ(p.device->putPanTilt(0, -31, kControlFlagManual), kErrFailed);
    EXPECT_EQ(p.camera->controls().panTiltPosition(), (std::pair<int32_t, int32_t>{150, 80}));
    ASSERT_EQ(p.camera->controls().panTiltMoves().size(), 1u);
}

// onFrame runs on the capture's own thread, so got is guarded by the mutex. configure, activate
// and start are called in that order before any frame is queued, and the poll waits up to 200 × 5
// ms for both frames.
TEST(SimPlatform, CaptureDeliversQueuedFramesInOrder) {
    Plugged p;
    auto capture = p.platform.createCapture();
    std::mutex mutex;
    std::vector<std::vector<uint8_t>> got;
    CaptureConfig config;
    config.devicePath = p.path;
    config.onFrame = [&](const uint8_t* data, size_t size) {
        std::lock_guard<std::mutex> lock(mutex);
        got.emplace_back(data, data + size);
    };
    ASSERT_TRUE(capture->configure(config));
    ASSERT_TRUE(capture->activate());
    ASSERT_TRUE(capture->start());
    p.camera->queueVideoFrame({1, 2, 3});
    p.camera->queueVideoFrame({4});
    for (int i = 0; i < 200; ++i) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (got.size() == 2) break;
        }
        korvel::Clock::sleepMs(5);
    }
    capture->deactivate();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(got[1], (std::vector<uint8_t>{4}));
}
