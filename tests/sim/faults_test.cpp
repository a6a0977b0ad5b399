// Each injected fault does what it says.
#include <gtest/gtest.h>

#include <algorithm>

#include "host_frames.h"
#include "korvel/base/clock.h"
#include "korvel/protocol/frame_codec.h"
#include "sim/camera.h"
#include "sim/camera_config.h"

using namespace camsim;
using namespace camsim::test;

namespace {

// A V3 request for set 8, id 16, which frames_test answers as the version request.
const std::vector<uint8_t> kVersionRequest = hostV3(HostV3().set(8).id(16));
// Keep-alive: 1, 0, address 127.0.0.1 (first octet most significant, little-endian), port 12345.
const std::vector<uint8_t> kKeepAlive =
    hostV3(HostV3().frameType(1).set(1).id(34).receiver(1).payload({1, 0, 1, 0, 0, 127, 0x39, 0x30}));

// handleHostFrame returns the camera's answers right away, unlike receiveFromHost, which queues
// them for takeFrameForHost.
std::vector<std::vector<uint8_t>> feed(Camera& cam, const std::vector<uint8_t>& frame) {
    return cam.handleHostFrame(frame.data(), frame.size());
}

} // namespace

TEST(CameraFaults, DropTheNextAnswers) {
    Camera cam(CameraConfig{});
    // The drop count is used up one answer at a time: the first two requests get nothing and the
    // third is answered. received() still logs all three frames, so dropping happens after a frame
    // has been received.
    cam.editFaults([](Faults& f) { f.dropAnswers = 2; });
    EXPECT_TRUE(feed(cam, kVersionRequest).empty());
    EXPECT_TRUE(feed(cam, kVersionRequest).empty());
    EXPECT_EQ(feed(cam, kVersionRequest).size(), 1u);
    EXPECT_EQ(cam.received().size(), 3u);
}

TEST(CameraFaults, DropAnswersToMatchingFrames) {
    Camera cam(CameraConfig{});
    cam.editFaults(
        [](Faults& f) { f.dropAnswersTo = [](const ReceivedFrame& r) { return r.wireId == 16; }; });
    EXPECT_TRUE(feed(cam, kVersionRequest).empty());
    EXPECT_EQ(feed(cam, hostV3(HostV3().set(8).id(96))).size(), 1u);
}

TEST(CameraFaults, DuplicateAndCorrupt) {
    Camera cam(CameraConfig{});
    // Duplication yields two byte-identical frames that both pass the CRC check. Corruption then
    // yields a single frame whose CRC check fails.
    cam.editFaults([](Faults& f) { f.duplicateAnswers = true; });
    auto replies = feed(cam, kVersionRequest);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0], replies[1]);
    EXPECT_TRUE(readV3(replies[0]).crcOk);

    cam.editFaults([](Faults& f) {
        f.duplicateAnswers = false;
        f.corruptAnswers = true;
    });
    replies = feed(cam, kVersionRequest);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_FALSE(readV3(replies[0]).crcOk);
}

TEST(CameraFaults, IgnoredCommandsAreNeitherAnsweredNorStored) {
    Camera cam(CameraConfig{});
    // Faults are keyed by (set, id) pairs. The ignored set 2, id 97 setter is still logged as
    // accepted, but its value never reaches settings().
    cam.editFaults([](Faults& f) { f.ignore = {{8, 16}, {2, 97}}; });
    EXPECT_TRUE(feed(cam, kVersionRequest).empty());
    feed(cam, hostV3(HostV3().frameType(1).set(2).id(97).receiver(2).payload({1, 0, 0, 0})));
    EXPECT_FALSE(cam.settings().get(2, 97));
    EXPECT_TRUE(cam.received().back().accepted);
}

TEST(CameraFaults, ErrorBitReplacesTheAnswer) {
    Camera cam(CameraConfig{});
    cam.editFaults([](Faults& f) { f.errorBit = {{8, 16}}; });
    const auto replies = feed(cam, kVersionRequest);
    ASSERT_EQ(replies.size(), 1u);
    // A valid frame carrying the error bit and an empty payload takes the place of the normal
    // version answer.
    const Reply r = readV3(replies[0]);
    EXPECT_TRUE(r.crcOk);
    EXPECT_TRUE(r.error);
    EXPECT_TRUE(r.payload.empty());
    EXPECT_EQ(replies[0][1], 0x89); // bit 0, frame type 2, error bit; no payload block
}

TEST(CameraFaults, HeartbeatReplyUnlessStopped) {
    Camera cam(CameraConfig{});
    // The keep-alive (set 1, id 34) is answered by a one-way frame with id 35, addressed to node
    // 12.
    auto replies = feed(cam, kKeepAlive);
    ASSERT_EQ(replies.size(), 1u);
    const Reply r = readV3(replies[0]);
    EXPECT_EQ(r.frameType, 1u);
    EXPECT_EQ(r.set, 1);
    EXPECT_EQ(r.id, 35);
    EXPECT_EQ(r.receiver, 12);

    cam.editFaults([](Faults& f) { f.stopHeartbeat = true; });
    EXPECT_TRUE(feed(cam, kKeepAlive).empty());
}

TEST(CameraFaults, MalformedKeepAliveGetsNoHeartbeat) {
    Camera cam(CameraConfig{});
    // This differs from kKeepAlive in its first byte (2 instead of 1) and in its zero port bytes;
    // either difference is enough to suppress the heartbeat.
    const auto bad =
        hostV3(HostV3().frameType(1).set(1).id(34).receiver(1).payload({2, 0, 1, 0, 0, 127, 0, 0}));
    EXPECT_TRUE(feed(cam, bad).empty());
}

TEST(CameraFaults, AnswerDelayHoldsFramesInTheOutbox) {
    // Scaling time by 0.01 lets the 2000 ms hold pass in about 20 ms of real time. The scale is
    // set back to 1.0 at the end of the test.
    korvel::Clock::setTimeScaleForTesting(0.01);
    Camera cam(CameraConfig{});
    cam.editFaults([](Faults& f) { f.answerDelay = std::chrono::milliseconds(2000); });
    // receiveFromHost puts the answer into the outbox instead of returning it, so takeFrameForHost
    // stays empty until the frame is due.
    cam.receiveFromHost(kVersionRequest.data(), kVersionRequest.size());
    EXPECT_FALSE(cam.takeFrameForHost());
    ASSERT_TRUE(cam.nextFrameDue());
    // Sleeps until nextFrameDue, plus a 10 ms margin so the deadline has surely passed.
    korvel::Clock::sleepFor(*cam.nextFrameDue() - korvel::Clock::now() + std::chrono::milliseconds(10));
    EXPECT_TRUE(cam.takeFrameForHost());
    korvel::Clock::setTimeScaleForTesting(1.0);
}

TEST(CameraVideo, FramesTheHostDidNotTakeBeforeStreamOffAreGone) {
    Camera cam(CameraConfig{});
    // Stopping the stream discards frame {1, 2, 3}, so the second session yields only {4}, and the
    // next wait times out empty.
    cam.videoStreamStarted();
    cam.queueVideoFrame({1, 2, 3});
    cam.videoStreamStopped();
    cam.videoStreamStarted();
    cam.queueVideoFrame({4});
    EXPECT_EQ(cam.waitVideoFrame(std::chrono::milliseconds(100)), (std::vector<uint8_t>{4}));
    EXPECT_FALSE(cam.waitVideoFrame(std::chrono::milliseconds(1)));
    cam.videoStreamStopped();
}

TEST(CameraFaults, LostVideoFramesNeverArrive) {
    Camera cam(CameraConfig{});
    // Losing one frame drops only the first frame queued; {2} arrives, and nothing arrives after
    // it.
    cam.editFaults([](Faults& f) { f.loseVideoFrames = 1; });
    cam.queueVideoFrame({1});
    cam.queueVideoFrame({2});
    EXPECT_EQ(cam.waitVideoFrame(std::chrono::milliseconds(100)), (std::vector<uint8_t>{2}));
    EXPECT_FALSE(cam.waitVideoFrame(std::chrono::milliseconds(1)));
}

TEST(CameraFaults, HeldAnswerIsOvertakenByTheNextFrameOrLeavesAfterItsHold) {
    korvel::Clock::setTimeScaleForTesting(0.01);
    Camera cam(CameraConfig{});
    // reorderAnswers = 1 holds back the next answer (seq 41), so the answer to seq 42 leaves
    // first, giving the order 42, 41.
    cam.editFaults([](Faults& f) { f.reorderAnswers = 1; });
    const auto first = hostV3(HostV3().set(8).id(16).seq(41));
    const auto second = hostV3(HostV3().set(8).id(16).seq(42));
    cam.receiveFromHost(first.data(), first.size());
    EXPECT_FALSE(cam.takeFrameForHost()) << "held back";
    cam.receiveFromHost(second.data(), second.size());
    std::vector<uint16_t> order;
    while (auto frame = cam.takeFrameForHost())
        order.push_back(readV3(*frame).seq);
    EXPECT_EQ(order, (std::vector<uint16_t>{42, 41}));

    // Nothing comes after it: the held answer leaves once its hold has passed.
    cam.editFaults([](Faults& f) { f.reorderAnswers = 1; });
    cam.receiveFromHost(first.data(), first.size());
    EXPECT_FALSE(cam.takeFrameForHost());
    ASSERT_TRUE(cam.nextFrameDue());
    korvel::Clock::sleepFor(*cam.nextFrameDue() - korvel::Clock::now() + std::chrono::milliseconds(10));
    const auto late = cam.takeFrameForHost();
    ASSERT_TRUE(late);
    EXPECT_EQ(readV3(*late).seq, 41);
    korvel::Clock::setTimeScaleForTesting(1.0);
}

TEST(CameraFaults, GarbageNeverPassesForAFrame) {
    struct Case {
        int productType;
        Link link;
        uint32_t protoVer;
        uint32_t linkMode;
    };
    // Covers a V3 camera on the network, a V3 camera on USB, and a product-type-0 USB camera
    // decoded as protocol version 2. Each case uses the link mode the host would use.
    const Case cases[] = {{3, Link::Network, korvel::kProtoV3, korvel::kLinkNetwork},
                          {3, Link::Usb, korvel::kProtoV3, korvel::kLinkUsbVideo},
                          {0, Link::Usb, 2, korvel::kLinkUsbVideo}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.productType);
        Camera cam(makeCameraConfig(c.productType, 1, c.link));
        // The test expects exactly 600 frames in the outbox from this call.
        cam.sendGarbage(600, 7);
        int frames = 0, empty = 0;
        while (auto frame = cam.takeFrameForHost()) {
            ++frames;
            if (frame->empty()) ++empty;
            korvel::DevMsg msg;
            msg.linkMode = c.linkMode;
            std::vector<uint8_t> buf = *frame;
            // The copy is padded to at least one byte so that data() points at real storage even
            // for an empty frame, while decodeFrame is still given the frame's true size, which
            // can be 0.
            buf.resize(std::max<size_t>(buf.size(), 1));
            ASSERT_NE(korvel::decodeFrame(c.protoVer, buf.data(), frame->size(), &msg), korvel::kFrameOk)
                << "garbage frame " << frames << " decoded";
        }
        EXPECT_EQ(frames, 600);
        // The garbage must include at least one empty frame, so zero-length input is exercised
        // too.
        EXPECT_GT(empty, 0);
    }
}
