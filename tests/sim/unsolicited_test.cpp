// Messages the camera sends on its own, on each protocol version.
#include <gtest/gtest.h>

#include "host_frames.h"
#include "sim/camera.h"

using namespace camsim;
using namespace camsim::test;

// Each case makes one send call on a default-config camera and reads back the single frame it
// queues. That frame must parse as V3 with a good CRC and carry frame type 1 and receiver 12,
// along with the case's own set, id, sender and payload.
TEST(CameraUnsolicited, KindsGoOutAsOneWayFramesOnTheirWireNumbers) {
    Camera cam(CameraConfig{});
    struct Case {
        const char* name;
        std::function<bool()> send;
        int set, id, sender;
        std::vector<uint8_t> payload;
    };
    const Case cases[] = {
        {"event",
         [&] {
             // The event code 5 goes out as four little-endian bytes ahead of the given data
             // {1,0,0,0}, which gives the eight expected payload bytes.
             return cam.sendEvent(5, {1, 0, 0, 0});
         },
         2,
         113,
         2,
         {5, 0, 0, 0, 1, 0, 0, 0}},
        {"warning", [&] { return cam.sendWarning(8); }, 2, 114, 2, {8, 0, 0, 0}},
        {"error", [&] { return cam.sendError(4); }, 2, 115, 2, {4, 0, 0, 0}},
        {"status",
         [&] {
             return cam.sendStatus({0x2A, 0});
         },
         2,
         112,
         2,
         {0x2A, 0}},
        {"position", [&] { return cam.sendPositionChanged(); }, 4, 238, 4, {}},
        {"ai status",
         [&] {
             return cam.sendAiStatus({1, 2});
         },
         4,
         5,
         4,
         {1, 2}},
        {"disconnect", [&] { return cam.sendNetDisconnect(); }, 1, 33, 1, {}},
        {"heartbeat", [&] { return cam.sendHeartbeatReply(); }, 1, 35, 1, {}},
        {"conn event", [&] { return cam.sendConnEvent(3); }, 1, 39, 1, {3}},
        // New file: field 3 = 7 (0x18 0x07), field 6 "a.mp4" (0x32 0x05 ...).
        {"new file",
         [&] {
             return cam.sendNewFile({0, 0, 7, false, false, "a.mp4"});
         },
         2,
         6,
         2,
         {0x18, 0x07, 0x32, 0x05, 'a', '.', 'm', 'p', '4'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // ASSERT inside the loop ends the whole test at the first case that fails, and
        // SCOPED_TRACE names that case.
        ASSERT_TRUE(c.send());
        const auto frame = cam.takeFrameForHost();
        ASSERT_TRUE(frame);
        const Reply r = readV3(*frame);
        EXPECT_TRUE(r.crcOk);
        EXPECT_EQ(r.frameType, 1u);
        EXPECT_EQ(r.set, c.set);
        EXPECT_EQ(r.id, c.id);
        EXPECT_EQ(r.sender, c.sender);
        EXPECT_EQ(r.receiver, 12);
        EXPECT_EQ(r.payload, c.payload);
    }
}

// Both warnings are queued before either is taken, so the frames come back in send order. Only
// consecutive numbering is checked, not a starting value.
TEST(CameraUnsolicited, SequenceNumbersCountUp) {
    Camera cam(CameraConfig{});
    cam.sendWarning(0);
    cam.sendWarning(0);
    const Reply first = readV3(*cam.takeFrameForHost());
    const Reply second = readV3(*cam.takeFrameForHost());
    EXPECT_EQ(first.seq + 1, second.seq);
}

// Product type 0 on USB gives a V2 camera. sendEvent returns false there because that kind has no
// V2 wire number, while a raw set and id (1, 461) still goes out as a V2 frame addressed to
// receiver 14.
TEST(CameraUnsolicited, V2CameraSendsOnlyWhatItsVersionNumbers) {
    CameraConfig cfg;
    cfg.productType = 0;
    cfg.link = Link::Usb;
    Camera cam(cfg);
    EXPECT_FALSE(cam.sendEvent(5));
    cam.sendUnsolicited(1, 461, {9});
    const Reply r = readV2(*cam.takeFrameForHost());
    EXPECT_TRUE(r.crcOk);
    EXPECT_EQ(r.frameType, 1u);
    EXPECT_EQ(r.set, 1);
    EXPECT_EQ(r.id, 461);
    EXPECT_EQ(r.receiver, 14);
    EXPECT_EQ(r.payload, (std::vector<uint8_t>{9}));
}
