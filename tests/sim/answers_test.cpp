// What the camera answers: identity, lists, fixed layouts, and getters paired with setters.
#include <gtest/gtest.h>

#include "host_frames.h"
#include "korvel/base/bytes.h"
#include "sim/camera.h"

using namespace camsim;
using namespace camsim::test;

namespace {

// One request to a V3 network camera; the answer's payload, or nothing when it stayed silent.
std::optional<Reply> ask(Camera& cam, int set, int id, uint8_t receiver, std::vector<uint8_t> payload = {}) {
    return askV3(cam, HostV3().seq(77).set(set).id(id).receiver(receiver).payload(std::move(payload)));
}

void tell(Camera& cam, int set, int id, uint8_t receiver, std::vector<uint8_t> payload) {
    tellV3(cam, HostV3().set(set).id(id).receiver(receiver).payload(std::move(payload)));
}

constexpr uint8_t kIdentity = 13;
constexpr uint8_t kCameraNode = 2;
constexpr uint8_t kSystem = 18;

} // namespace

TEST(CameraAnswers, IdentityOfAProductThreeCamera) {
    Camera cam(CameraConfig{});
    const CameraConfig& cfg = cam.config();
    EXPECT_EQ(ask(cam, 8, 16, kIdentity)->payload, (std::vector<uint8_t>{4, 3, 2, 1}));
    EXPECT_EQ(ask(cam, 8, 96, kIdentity)->payload, std::vector<uint8_t>(cfg.uuid.begin(), cfg.uuid.end()));
    EXPECT_EQ(ask(cam, 8, 99, kIdentity)->payload,
              std::vector<uint8_t>(cfg.serial.begin(), cfg.serial.end()));
    // Device information: kiteair (5), firmware 0, SSC359G (6), release; version; 24 info bytes; 0, 0.
    const auto info = ask(cam, 8, 101, kIdentity)->payload;
    ASSERT_EQ(info.size(), 34u);
    EXPECT_EQ((std::vector<uint8_t>(info.begin(), info.begin() + 8)),
              (std::vector<uint8_t>{5, 0, 6, 0, 4, 3, 2, 1}));
    EXPECT_EQ((std::vector<uint8_t>(info.begin() + 8, info.begin() + 32)),
              std::vector<uint8_t>(cfg.uuid.begin(), cfg.uuid.end()));
}

TEST(CameraAnswers, EmptySerialIsAnsweredWithAWrongLength) {
    CameraConfig cfg;
    cfg.serial.clear();
    Camera cam(cfg);
    const auto r = ask(cam, 8, 99, kIdentity);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->payload.empty());
    EXPECT_FALSE(r->error);
}

TEST(CameraAnswers, ImageRangesAfterFourLeadingBytes) {
    Camera cam(CameraConfig{});
    const auto p = ask(cam, 2, 188, kCameraNode)->payload;
    ASSERT_EQ(p.size(), 260u);
    const auto i32 = [&](size_t at) { return static_cast<int32_t>(korvel::getLe32(&p[at])); };
    EXPECT_EQ(korvel::getLe32(&p[0]), 0u);
    // zoom (offset 36): 100, 400, def 100, step 1; gain (164) in hundredths; white balance (244).
    EXPECT_EQ((std::array{i32(36), i32(40), i32(44), i32(48)}), (std::array{100, 400, 100, 1}));
    EXPECT_EQ((std::array{i32(164), i32(168)}), (std::array{100, 6400}));
    EXPECT_EQ((std::array{i32(244), i32(248), i32(252), i32(256)}), (std::array{2800, 6500, 5000, 100}));
}

TEST(CameraAnswers, ProtocolBufferListsWorkedOutByHand) {
    Camera cam(CameraConfig{});
    // Field 1 packed: tag 0x0A, length, varints.
    EXPECT_EQ(ask(cam, 2, 13, kCameraNode)->payload, (std::vector<uint8_t>{0x0A, 0x03, 0x00, 0x01, 0x02}));
    // Modes 0..4 packed, field 2 (0) omitted, field 3 = 5000: tag 0x18, varint 0x88 0x27.
    EXPECT_EQ(ask(cam, 2, 131, kCameraNode)->payload,
              (std::vector<uint8_t>{0x0A, 0x05, 0x00, 0x01, 0x02, 0x03, 0x04, 0x18, 0x88, 0x27}));
}

TEST(CameraAnswers, DeviceNameAndAccessPointBlocks) {
    CameraConfig cfg;
    cfg.deviceName = "desk";
    cfg.apStatus = ApStatus{2, "ssid", 7, -1, 0x1234, "10.1.2.3", "x"};
    Camera cam(cfg);
    const auto name = ask(cam, 13, 18, kSystem)->payload;
    ASSERT_EQ(name.size(), 40u);
    EXPECT_EQ(name[0], 4);
    EXPECT_EQ(std::string(name.begin() + 8, name.begin() + 13), std::string("desk\0", 5));

    const auto ap = ask(cam, 13, 97, kSystem)->payload;
    ASSERT_EQ(ap.size(), 92u);
    EXPECT_EQ(ap[1], 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&ap[2])), "ssid");
    EXPECT_EQ(korvel::getLe32(&ap[18]), 7u);
    EXPECT_EQ(korvel::getLe32(&ap[22]), 0xFFFFFFFFu);
    EXPECT_EQ(korvel::getLe16(&ap[26]), 0x1234);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&ap[28])), "10.1.2.3");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&ap[60])), "x");
}

TEST(CameraAnswers, GetterAnswersWhatThePairedSetterStored) {
    Camera cam(CameraConfig{});
    // Mirror flip: setter wire id 97, getter 96 (camera set 2); nothing stored yet → no answer.
    EXPECT_FALSE(ask(cam, 2, 96, kCameraNode));
    tell(cam, 2, 97, kCameraNode, {3, 0, 0, 0});
    EXPECT_EQ(ask(cam, 2, 96, kCameraNode)->payload, (std::vector<uint8_t>{3, 0, 0, 0}));
    EXPECT_EQ(cam.settings().get(2, 97), (std::vector<uint8_t>{3, 0, 0, 0}));

    // Device name: the setter's 40-byte block replaces the configured name.
    std::vector<uint8_t> block(40, 0);
    block[0] = 3;
    std::copy_n("cam", 3, block.begin() + 8);
    tell(cam, 13, 17, kSystem, block);
    EXPECT_EQ(ask(cam, 13, 18, kSystem)->payload, block);
}

TEST(CameraAnswers, SetterSentAsRequestIsStoredAndAcknowledged) {
    Camera cam(CameraConfig{});
    const auto ack = ask(cam, 2, 130, kCameraNode, {1, 0, 0, 0, 0x88, 0x13, 0, 0});
    ASSERT_TRUE(ack);
    EXPECT_TRUE(ack->payload.empty());
    EXPECT_FALSE(ack->error);
    EXPECT_EQ(ask(cam, 2, 129, kCameraNode)->payload, (std::vector<uint8_t>{1, 0, 0, 0, 0x88, 0x13, 0, 0}));
}

TEST(CameraAnswers, PreloadedAnswerWinsAndUnknownCommandsStaySilent) {
    Camera cam(CameraConfig{});
    cam.settings().set(8, 96, {1, 2, 3}); // a uuid of the wrong length
    EXPECT_EQ(ask(cam, 8, 96, kIdentity)->payload, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(ask(cam, 2, 500, kCameraNode));
    EXPECT_TRUE(cam.received().back().accepted);
}

TEST(CameraAnswers, FaceFocusGetterAnswersOneByteOfTheWidenedSetter) {
    Camera cam(CameraConfig{});
    tell(cam, 2, 216, kCameraNode, {1, 0, 0, 0});
    EXPECT_EQ(ask(cam, 2, 215, kCameraNode)->payload, (std::vector<uint8_t>{1}));
}

TEST(CameraAnswers, ZoomAndExposureLayoutsWorkedOutByHand) {
    Camera cam(CameraConfig{});
    // Zoom (id 44 → 100): 40 bytes, minimum 100 at 20, maximum 400 at 24, current at 36.
    std::vector<uint8_t> zoom(40, 0);
    zoom[20] = 100;
    zoom[24] = 0x90;
    zoom[25] = 0x01;
    zoom[36] = 100;
    EXPECT_EQ(ask(cam, 2, 100, kCameraNode)->payload, zoom);
    // The absolute zoom (id 45 → 101) carries the speed, then position 300.
    tell(cam, 2, 101, kCameraNode, {5, 0, 0, 0, 0x2C, 0x01, 0, 0});
    zoom[36] = 0x2C;
    zoom[37] = 0x01;
    EXPECT_EQ(ask(cam, 2, 100, kCameraNode)->payload, zoom);
    // Exposure (id 6 → 165): automatic (2), 1/100 s; range (id 7 → 167): step 1, 1/1 .. 1/4000 s, 1/100 s.
    EXPECT_EQ(ask(cam, 2, 165, kCameraNode)->payload, (std::vector<uint8_t>{2, 100, 0, 0, 0}));
    EXPECT_EQ(ask(cam, 2, 167, kCameraNode)->payload,
              (std::vector<uint8_t>{1, 1, 0, 0, 0, 0xA0, 0x0F, 0, 0, 100, 0, 0, 0}));
    // The manual setting (id 5 → 166) is what the getter answers next.
    tell(cam, 2, 166, kCameraNode, {1, 0x7D, 0, 0, 0});
    EXPECT_EQ(ask(cam, 2, 165, kCameraNode)->payload, (std::vector<uint8_t>{1, 0x7D, 0, 0, 0}));
}

TEST(CameraAnswers, ClockAndBlocksUntilTheHostSetsThem) {
    Camera cam(CameraConfig{});
    // System time (id 109 → 641): 1 800 000 000 s (0x6B49D200), 250 000 us (0x03D090), zone 8.
    EXPECT_EQ(ask(cam, 2, 641, kCameraNode)->payload,
              (std::vector<uint8_t>{0x00, 0xD2, 0x49, 0x6B, 0x90, 0xD0, 0x03, 0x00, 8, 0, 0, 0}));
    tell(cam, 2, 642, kCameraNode, {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0});
    EXPECT_EQ(ask(cam, 2, 641, kCameraNode)->payload,
              (std::vector<uint8_t>{1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}));
    EXPECT_EQ(ask(cam, 2, 550, kCameraNode)->payload.size(), 33u); // audio sources
    EXPECT_EQ(ask(cam, 2, 107, kCameraNode)->payload.size(), 20u); // HDMI
    EXPECT_EQ(ask(cam, 2, 654, kCameraNode)->payload.size(), 21u); // scheduled sleep
    EXPECT_EQ(ask(cam, 2, 656, kCameraNode)->payload.size(), 21u); // scheduled resume
}
