// The camera's AI tracking and gimbal motion taken from host frames worked out by hand: the answers it gives
// (bytes worked out from the answer layouts), and every request it refuses, which changes nothing.
#include <gtest/gtest.h>

#include "host_frames.h"
#include "sim/camera.h"
#include "support/float_bytes.h"

using namespace camsim;
using namespace camsim::test;
using korvel::test::Bytes;
using korvel::test::cat;
using namespace korvel::test;

namespace {

constexpr uint8_t kGimbalNode = 3;
constexpr uint8_t kAiNode = 4;
constexpr uint8_t kSystemNode = 18;
// Version 2: AI node 3, gimbal node 2; the system node has no number, so its frames go to 15.
constexpr uint8_t kAiNodeV2 = 3;
constexpr uint8_t kGimbalNodeV2 = 2;
constexpr uint8_t kNoNodeV2 = 15;

// From the USB host (node 10, no token) to a camera of product type 3.
HostV3 usb(int set, int id, uint8_t receiver, Bytes payload = {}) {
    return HostV3()
        .set(set)
        .id(id)
        .receiver(receiver)
        .sender(10)
        .token(std::nullopt)
        .payload(std::move(payload));
}
HostV3 ai(int id, Bytes payload = {}) {
    return usb(4, id, kAiNode, std::move(payload));
}

Camera usbCamera(int productType) {
    CameraConfig cfg;
    cfg.productType = productType;
    cfg.link = Link::Usb;
    return Camera(cfg);
}

// The last frame's refusal.
std::string lastRefusal(const Camera& cam) {
    const auto frames = cam.received();
    return frames.empty() ? "no frame" : frames.back().refusal;
}

// -30.0, 60.0, 120.0, 30.0 and 5.0 as f32; 10.0 and -20.0.
const Bytes kFMinus30 = {0x00, 0x00, 0xF0, 0xC1};
const Bytes kF60 = {0x00, 0x00, 0x70, 0x42};
const Bytes kF120 = {0x00, 0x00, 0xF0, 0x42};
const Bytes kF30 = {0x00, 0x00, 0xF0, 0x41};
const Bytes kF5 = {0x00, 0x00, 0xA0, 0x40};
const Bytes kF10 = {0x00, 0x00, 0x20, 0x41};
const Bytes kFMinus20 = {0x00, 0x00, 0xA0, 0xC1};

// Float form: id 4, pos3 0.5, pos2 2.0, pos1 1.0, pos4 -1.0, pos5 0.25.
const Bytes kZone4 = cat({{4, 0, 0, 0}, kF05, kF2, kF1, kFMinus1, kF025});
const Bytes kZone9 = cat({{9, 0, 0, 0}, kF0, kF0, kF1, kF0, kF0});

} // namespace

TEST(CameraAiTracking, AnswerBytes) {
    Camera cam = usbCamera(3);
    // Zone presets 4 and 9 (wire 78), named (85): the list (77) is one i32 per id, the query (81) the float
    // form, the name (84) its raw bytes.
    tellV3(cam, ai(78, kZone4));
    tellV3(cam, ai(78, kZone9));
    tellV3(cam, ai(85, {4, 0, 0, 0, 'd', 'o', 'o', 'r'}));
    EXPECT_EQ(askV3(cam, ai(77))->payload, (Bytes{4, 0, 0, 0, 9, 0, 0, 0}));
    EXPECT_EQ(askV3(cam, ai(81, {4, 0, 0, 0}))->payload, kZone4);
    EXPECT_EQ(askV3(cam, ai(84, {4, 0, 0, 0}))->payload, (Bytes{'d', 'o', 'o', 'r'}));

    // Hand tracking: yaw min -30 (129), mode 2 (137), its gimbal on (155). The state (128) holds the window
    // (yaw max 120, pitch -30 to 30 are the camera's own), the mode as i32 and the gimbal byte.
    tellV3(cam, ai(129, kFMinus30));
    tellV3(cam, ai(137, {2}));
    tellV3(cam, ai(155, {1}));
    EXPECT_EQ(askV3(cam, ai(128, {0}))->payload, cat({kFMinus30, kF120, kFMinus30, kF30, {2, 0, 0, 0, 1}}));

    // Limited-zone yaw maximum 60 (306), read back with a selector byte (307).
    tellV3(cam, ai(306, kF60));
    EXPECT_EQ(askV3(cam, ai(307, {0}))->payload, kF60);

    // Tracking off (9): the status (4) keeps the mode type 1 at 0 and the zoom 100 at 7, flag byte 3 now 0.
    tellV3(cam, ai(9, {0}));
    EXPECT_EQ(askV3(cam, ai(4))->payload, (Bytes{1, 0, 0, 0, 0, 0, 0, 0x64, 0, 0, 0, 0}));

    // The motor angle (401) takes the third angle first: 5, 10, -20 turns the gimbal to 10, -20, 5; the
    // attitude (gimbal set 3, id 1) answers hundredths 1000, -2000, 500 at 6, 8 and 10.
    tellV3(cam, ai(401, cat({kF5, kF10, kFMinus20})));
    EXPECT_EQ(askV3(cam, usb(3, 1, kGimbalNode))->payload,
              (Bytes{0, 0, 0, 0, 0, 0, 0xE8, 0x03, 0x30, 0xF8, 0xF4, 0x01}));
    // The position reset (gimbal 3) takes six zero bytes and brings the attitude back to zero.
    tellV3(cam, usb(3, 3, kGimbalNode, Bytes(6, 0)));
    EXPECT_EQ(askV3(cam, usb(3, 1, kGimbalNode))->payload, Bytes(12, 0));
    for (const ReceivedFrame& f : cam.received())
        EXPECT_EQ(f.refusal, "") << f.wireSet << "/" << f.wireId;
}

TEST(CameraAiTracking, RefusedRequestsChangeNothing) {
    struct Case {
        const char* name;
        HostV3 frame;
        const char* why;
    };
    Bytes nan = {0x00, 0x00, 0xC0, 0x7F};
    Bytes zone255 = kZone4;
    zone255[0] = 255;
    const Case cases[] = {
        {"AI id the camera has no number for", ai(10), "unknown command"},
        {"gimbal id", usb(3, 2, kGimbalNode, Bytes(6, 0)), "unknown command"},
        {"system id", usb(13, 7, kSystemNode), "unknown command"},
        {"tracking switch of two bytes", ai(9, {1, 0}), "refused setting"},
        {"tracking switch that is no flag", ai(9, {2}), "refused setting"},
        {"vertical mode of two bytes", ai(51, {1, 2}), "refused setting"},
        {"track mode pair outside the table", ai(22, {0, 0, 0, 0, 9, 0, 0, 0}), "refused setting"},
        {"automatic group with a non-zero byte", ai(24, {0, 0, 0, 0, 1, 0, 0, 0}), "refused setting"},
        {"zone preset 255", ai(78, zone255), "refused setting"},
        {"zone preset one byte short", ai(78, Bytes(kZone4.begin(), kZone4.end() - 1)), "refused setting"},
        {"update of a missing zone preset", ai(80, kZone4), "refused setting"},
        {"name of a missing zone preset", ai(85, {4, 0, 0, 0, 'a'}), "refused setting"},
        {"trigger of a missing zone preset", ai(88, {4, 0, 0, 0}), "refused setting"},
        {"start position trigger without a position", ai(317), "refused setting"},
        {"boot position trigger with 2", ai(228, {2}), "refused setting"},
        {"speed that is not a number", ai(402, cat({nan, kF1, kF1})), "refused setting"},
        {"yaw window value that is not a number", ai(304, nan), "refused setting"},
        {"position reset with a non-zero byte", usb(3, 3, kGimbalNode, {0, 0, 0, 0, 0, 1}),
         "refused setting"},
        {"gimbal speed of four bytes", usb(3, 4, kGimbalNode, {0, 0, 0, 0}), "refused setting"},
        {"connection reset with a payload", usb(13, 6, kSystemNode, {1}), "refused setting"},
        {"limited-zone getter without its selector", ai(305), "refused request"},
        {"query of a missing zone preset", ai(81, {4, 0, 0, 0}), "refused request"},
        {"AI status with a payload", ai(4, {1}), "refused request"},
    };
    Camera cam = usbCamera(3);
    const AiTrackingState before = cam.aiTracking();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // As a request: the camera answers with its error bit.
        const auto reply = askV3(cam, c.frame);
        ASSERT_TRUE(reply);
        EXPECT_TRUE(reply->error);
        EXPECT_EQ(lastRefusal(cam), c.why);
        // As a one-way message: refused in silence, never stored.
        tellV3(cam, HostV3(c.frame).frameType(1));
        const std::string why = c.why;
        EXPECT_EQ(lastRefusal(cam), why == "refused request" ? "not a setting" : why);
        EXPECT_FALSE(cam.settings().get(c.frame.set_, c.frame.id_));
    }
    EXPECT_TRUE(cam.aiTracking() == before);
}

// Version 2 frames: the AI switch (81) carries the function first, the speed (35) the byte 3 first; the
// system set has no number at all.
TEST(CameraAiTracking, VersionTwoLayouts) {
    Camera cam = usbCamera(0);
    auto v2 = [](int set, int id, uint8_t receiver, Bytes payload) {
        return HostV2().frameType(1).set(set).id(id).receiver(receiver).payload(std::move(payload));
    };
    tellV2(cam, v2(3, 81, kAiNodeV2, {0, 0}));
    tellV2(cam, v2(3, 81, kAiNodeV2, {5, 1}));
    tellV2(cam, v2(3, 35, kAiNodeV2, cat({{3}, kF05, kF1, kF2})));
    tellV2(cam, v2(2, 35, kGimbalNodeV2, {1}));
    AiTrackingState s = cam.aiTracking();
    EXPECT_FALSE(s.enabled);
    EXPECT_TRUE(s.gestureControl);
    EXPECT_EQ(s.aiSpeed, (std::array<float, 3>{1.0f, 2.0f, 0.5f}));
    EXPECT_EQ(s.positionResets, 1);
    for (const ReceivedFrame& f : cam.received())
        EXPECT_EQ(f.refusal, "");

    const AiTrackingState before = cam.aiTracking();
    const std::vector<std::pair<HostV2, const char*>> refused = {
        {v2(3, 81, kAiNodeV2, {3, 1}), "refused setting"},                     // no function 3
        {v2(3, 35, kAiNodeV2, cat({{4}, kF05, kF1, kF2})), "refused setting"}, // not led by 3
        {v2(3, 35, kAiNodeV2, cat({kF05, kF1, kF2})), "refused setting"},      // the version 3 layout
        {v2(2, 35, kGimbalNodeV2, Bytes(6, 0)), "refused setting"},            // the version 3 reset
        {v2(3, 77, kAiNodeV2, {1}), "unknown command"},                        // a version 3 number
        {v2(15, 0xFFF, kNoNodeV2, {}), "unknown command"},                     // a system request
    };
    for (const auto& [frame, why] : refused) {
        tellV2(cam, frame);
        EXPECT_EQ(lastRefusal(cam), why) << frame.set_ << "/" << frame.id_;
    }
    EXPECT_TRUE(cam.aiTracking() == before);
}
