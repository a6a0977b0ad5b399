// The camera's AI, gimbal and system side: gimbal presets with names in the form of each link and product,
// the boot position, AI status, gimbal state and attitude, buzzer, LED, device name and the upgrade answers.
// Host frames and expected bytes are worked out by hand.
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
constexpr uint8_t kDeviceNode = 13;
constexpr uint8_t kCameraNode = 2;
constexpr uint8_t kSystemNode = 18;

// AI set 4 on V3: preset add 229, delete 230, recall 231, update 232, info 233, name set 234, name get 236,
// list 237 (product type 3 also 244 and 243).
HostV3 ai(int id, Bytes payload = {}) {
    return HostV3().set(4).id(id).receiver(kAiNode).payload(std::move(payload));
}
// The same from the USB host: its node, no token.
HostV3 aiUsb(int id, Bytes payload = {}) {
    return ai(id, std::move(payload)).sender(10).token(std::nullopt);
}

Camera camera(int productType, Link link) {
    CameraConfig cfg;
    cfg.productType = productType;
    cfg.link = link;
    return Camera(cfg);
}

// Network form: id 4, a zero byte, pos3 0.5, pos2 2.0, pos1 1.0, pos4 -1.0, framing 2 2 2, pos5 0.25, "abc".
const Bytes kNetworkForm =
    cat({{4, 0, 0, 0, 0}, kF05, kF2, kF1, kFMinus1, kF2, kF2, kF2, kF025, {'Y', 'W', 'J', 'j', 0}});
// Compact form: id 4; hundredths 50, 200, 100, -100; box 300 300 700 700; four zero bytes.
const Bytes kCompactForm = {4,    0,    0,    0,    50,   0,    200,  0,    100, 0, 0x9C, 0xFF,
                            0x2C, 0x01, 0x2C, 0x01, 0xBC, 0x02, 0xBC, 0x02, 0,   0, 0,    0};
// Float form: id 4, pos3 0.5, pos2 2.0, pos1 1.0, pos4 -1.0, pos5 0.25.
const Bytes kFloatForm = cat({{4, 0, 0, 0}, kF05, kF2, kF1, kFMinus1, kF025});

} // namespace

TEST(CameraPresets, NetworkFormWithItsBase64Name) {
    Camera cam(CameraConfig{});
    tellV3(cam, ai(229, kNetworkForm));
    const auto presets = cam.gimbalPresets();
    ASSERT_EQ(presets.size(), 1u);
    const StoredPreset& p = presets.at(4);
    EXPECT_EQ(p.pos, (std::array<float, 5>{1.0f, 2.0f, 0.5f, -1.0f, 0.25f}));
    EXPECT_EQ(p.framing, (std::array<float, 3>{2, 2, 2}));
    EXPECT_EQ(p.name, "abc");

    EXPECT_EQ(askV3(cam, ai(237))->payload, Bytes{4});
    EXPECT_EQ(askV3(cam, ai(244))->payload, Bytes{4});
    EXPECT_EQ(askV3(cam, ai(233, {4, 0, 0, 0}))->payload, kNetworkForm);
    EXPECT_EQ(askV3(cam, ai(236, {4, 0, 0, 0}))->payload, (Bytes{'Y', 'W', 'J', 'j', 0}));

    // Renamed to "x" (Base64 "eA=="), moved, recalled, deleted.
    tellV3(cam, ai(234, {4, 0, 0, 0, 'e', 'A', '=', '=', 0}));
    EXPECT_EQ(askV3(cam, ai(243, {4, 0, 0, 0}))->payload, (Bytes{'e', 'A', '=', '=', 0}));
    Bytes moved = kNetworkForm;
    moved[15] = 0x00, moved[16] = 0x40; // pos1 1.0 → 2.0
    tellV3(cam, ai(232, moved));
    EXPECT_EQ(cam.gimbalPresets().at(4).pos[0], 2.0f);
    EXPECT_EQ(cam.gimbalPresets().at(4).name, "abc");
    tellV3(cam, ai(231, {4, 0, 0, 0}));
    EXPECT_EQ(cam.settings().get(4, 231), (Bytes{4, 0, 0, 0}));
    tellV3(cam, ai(230, {4, 0, 0, 0}));
    EXPECT_TRUE(cam.gimbalPresets().empty());
    EXPECT_TRUE(askV3(cam, ai(237))->payload.empty());

    // Asking for a missing preset sets the error bit.
    const auto missing = askV3(cam, ai(233, {4, 0, 0, 0}));
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->error);
    EXPECT_TRUE(askV3(cam, ai(236, {9, 0, 0, 0}))->error);
}

TEST(CameraPresets, RefusedRequestsChangeNothing) {
    Camera cam(CameraConfig{});
    tellV3(cam, ai(229, kNetworkForm));
    const auto before = cam.gimbalPresets();

    Bytes badName = kNetworkForm;
    badName[38] = '!';
    Bytes id255 = kNetworkForm;
    id255[0] = 255;
    Bytes noZero = kNetworkForm;
    noZero.pop_back();
    Bytes longName = {4, 0, 0, 0};
    const std::string text(68, 'Q'); // 51 bytes of Base64
    longName.insert(longName.end(), text.begin(), text.end());
    longName.push_back(0);
    const std::vector<HostV3> refused = {
        ai(229, badName),
        ai(229, id255),
        ai(229, noZero),
        ai(229, kCompactForm),                              // not the network form
        ai(232, cat({{9, 0, 0, 0, 0}, Bytes(32, 0), {0}})), // update of a missing preset
        ai(234, longName),                                  // name over 48 bytes
        ai(234, {9, 0, 0, 0, 'e', 'A', '=', '=', 0}),       // name of a missing preset
        ai(234, {4, 0, 0, 0, 'e', 'A', '='}),               // text without its zero
        ai(230, {4, 0, 0}),                                 // short id
    };
    for (const HostV3& frame : refused)
        tellV3(cam, frame);
    EXPECT_EQ(cam.gimbalPresets(), before);
    EXPECT_FALSE(cam.settings().get(4, 234));

    // Sent as a request, a refused setting answers with the error bit.
    EXPECT_TRUE(askV3(cam, ai(229, id255))->error);
    EXPECT_FALSE(askV3(cam, ai(232, kNetworkForm))->error);
}

TEST(CameraPresets, UsbProductTwoTakesTheFloatFormAndARawName) {
    Camera cam = camera(2, Link::Usb);
    tellV3(cam, aiUsb(229, kFloatForm));
    tellV3(cam, aiUsb(234, {4, 0, 0, 0, 'a', 'b', 'c'}));
    EXPECT_EQ(cam.gimbalPresets().at(4).name, "abc");
    EXPECT_EQ(askV3(cam, aiUsb(233, {4, 0, 0, 0}))->payload, kFloatForm);
    EXPECT_EQ(askV3(cam, aiUsb(236, {4, 0, 0, 0}))->payload, (Bytes{'a', 'b', 'c'}));
    // An update keeps the name the USB link sent on its own.
    tellV3(cam, aiUsb(232, kFloatForm));
    EXPECT_EQ(cam.gimbalPresets().at(4).name, "abc");
    // 49 name bytes are refused.
    Bytes longName = {4, 0, 0, 0};
    longName.resize(4 + 49, 'n');
    tellV3(cam, aiUsb(234, longName));
    EXPECT_EQ(cam.gimbalPresets().at(4).name, "abc");
}

TEST(CameraPresets, UsbAndMtpOfOtherProductsTakeTheCompactForm) {
    Camera usb = camera(3, Link::Usb);
    tellV3(usb, aiUsb(229, kCompactForm));
    EXPECT_EQ(usb.gimbalPresets().at(4).pos, (std::array<float, 5>{1.0f, 2.0f, 0.5f, -1.0f, 0.0f}));
    EXPECT_EQ(askV3(usb, aiUsb(233, {4, 0, 0, 0}))->payload, kCompactForm);

    // The MTP link answers a query in the network form: the box's half sides (2.0, 2.0) and their sum.
    Camera mtp = camera(3, Link::Mtp);
    tellV3(mtp, aiUsb(229, kCompactForm));
    tellV3(mtp, aiUsb(234, {4, 0, 0, 0, 'a', 'b', 'c'}));
    EXPECT_EQ(askV3(mtp, aiUsb(233, {4, 0, 0, 0}))->payload,
              cat({{4, 0, 0, 0, 0}, kF05, kF2, kF1, kFMinus1, kF2, kF2, kF4, kF0, {'Y', 'W', 'J', 'j', 0}}));
    EXPECT_EQ(askV3(mtp, aiUsb(236, {4, 0, 0, 0}))->payload, (Bytes{'a', 'b', 'c'}));
}

TEST(CameraBootPosition, FormsByVersionProductAndLink) {
    // Product type 3 on the network: set and answered in the network form (no name: the text's zero alone).
    Camera net(CameraConfig{});
    const Bytes networkBoot = cat({{0, 0, 0, 0, 0}, kF05, kF2, kF1, kFMinus1, kF2, kF2, kF2, kF025, {0}});
    tellV3(net, ai(225, networkBoot));
    EXPECT_EQ(askV3(net, ai(226))->payload, networkBoot);

    // Product type 2 answers in the float form whatever its link.
    Camera type2 = camera(2, Link::Network);
    tellV3(type2, ai(225, networkBoot));
    EXPECT_EQ(askV3(type2, ai(226))->payload, cat({{0, 0, 0, 0}, kF05, kF2, kF1, kFMinus1, kF025}));

    // Version 2 products: four f32 in record order (AI set 3, ids 53 and 54), answered after four zero bytes.
    Camera v2 = camera(1, Link::Usb);
    const Bytes memoryOrder = cat({kF1, kF2, kF05, kFMinus1});
    tellV2(v2, HostV2().set(3).id(53).receiver(3).payload(memoryOrder));
    EXPECT_EQ(askV2(v2, HostV2().set(3).id(54).receiver(3))->payload, cat({kF0, memoryOrder}));
    // Before any set the boot position is the origin.
    Camera fresh = camera(1, Link::Usb);
    EXPECT_EQ(askV2(fresh, HostV2().set(3).id(54).receiver(3))->payload, Bytes(20, 0));
}

TEST(CameraAiState, StatusBytesByProduct) {
    // Product 3: mode type 1, flag at 3, zoom 100 hundredths at 7.
    Camera type3(CameraConfig{});
    EXPECT_EQ(askV3(type3, ai(4))->payload, (Bytes{1, 0, 0, 1, 0, 0, 0, 100, 0, 0, 0, 0}));
    // Product 2: zoom 10 tenths.
    Camera type2 = camera(2, Link::Usb);
    EXPECT_EQ(askV3(type2, aiUsb(4))->payload, (Bytes{1, 0, 0, 1, 0, 0, 0, 10, 0, 0, 0, 0}));
    // Version 2 (AI set 3, id 146): flag at 30, zoom 1.0 as f32 at 33.
    Camera v2 = camera(0, Link::Usb);
    Bytes expected(39, 0);
    expected[30] = 1, expected[35] = 0x80, expected[36] = 0x3F;
    EXPECT_EQ(askV2(v2, HostV2().set(3).id(146).receiver(3))->payload, expected);
    // A configured answer wins.
    CameraConfig cfg;
    cfg.aiStatusAnswer = {9, 9};
    Camera configured(cfg);
    EXPECT_EQ(askV3(configured, ai(4))->payload, (Bytes{9, 9}));
}

// The default state: values 3, 4, 5 are 12.5, -3.5 and 0.5, the others 0.
TEST(CameraAiState, GimbalStateAndAttitude) {
    Camera usb = camera(3, Link::Usb);
    EXPECT_EQ(askV3(usb, aiUsb(408))->payload,
              (Bytes{0, 0, 0, 0, 0, 0, 125, 0, 0xDD, 0xFF, 5, 0, 0, 0, 0, 0, 0, 0}));
    Camera net(CameraConfig{});
    EXPECT_EQ(askV3(net, ai(408))->payload,
              cat({kF0, kF0, kF0, {0, 0, 0x48, 0x41}, {0, 0, 0x60, 0xC0}, kF05, kF0, kF0, kF0}));
    // Attitude (gimbal set 3, id 1) in hundredths 1250, -350, 50 after six bytes; on V2 (set 2, id 1) alone.
    EXPECT_EQ(askV3(net, HostV3().set(3).id(1).receiver(kGimbalNode))->payload,
              (Bytes{0, 0, 0, 0, 0, 0, 0xE2, 0x04, 0xA2, 0xFE, 0x32, 0x00}));
    Camera v2 = camera(1, Link::Usb);
    EXPECT_EQ(askV2(v2, HostV2().set(2).id(1).receiver(2))->payload,
              (Bytes{0xE2, 0x04, 0xA2, 0xFE, 0x32, 0x00}));
}

TEST(CameraSystem, BuzzerLedAndDeviceName) {
    Camera cam(CameraConfig{});
    const auto system = [](int id, Bytes payload = {}) {
        return HostV3().set(13).id(id).receiver(kSystemNode).payload(std::move(payload));
    };
    EXPECT_EQ(askV3(cam, system(460))->payload, (Bytes{1, 0, 0, 0}));
    tellV3(cam, system(459));
    EXPECT_EQ(askV3(cam, system(460))->payload, (Bytes{0, 0, 0, 0}));
    tellV3(cam, system(458, {1})); // the enable request carries nothing
    EXPECT_FALSE(cam.buzzerEnabled());
    tellV3(cam, system(458));
    EXPECT_TRUE(cam.buzzerEnabled());

    EXPECT_EQ(askV3(cam, system(469))->payload, Bytes{50});
    EXPECT_EQ(askV3(cam, system(470))->payload, Bytes{1});
    tellV3(cam, system(468, {80}));
    tellV3(cam, system(471, {0, 0}));
    EXPECT_EQ(askV3(cam, system(469))->payload, Bytes{80});
    EXPECT_EQ(askV3(cam, system(470))->payload, Bytes{1});

    // A name block claiming 32 characters, or with a name shorter than its length, is refused.
    for (uint8_t length : {32, 5}) {
        Bytes block(40, 0);
        block[0] = length;
        std::fill(block.begin() + 8, block.begin() + 8 + 4, 'n');
        tellV3(cam, system(17, block));
    }
    EXPECT_EQ(askV3(cam, system(18))->payload[0], 6); // still "camsim"
}

TEST(CameraUpgradeAnswers, IndicationModeRequestAndAddressChange) {
    Camera cam(CameraConfig{});
    const auto device = [](int id, Bytes payload, uint8_t receiver = kDeviceNode) {
        return HostV3().set(8).id(id).receiver(receiver).payload(std::move(payload));
    };
    EXPECT_EQ(askV3(cam, device(1, {1}, kCameraNode))->payload, Bytes{1});
    EXPECT_TRUE(askV3(cam, device(1, {}, kCameraNode))->error);
    EXPECT_EQ(askV3(cam, device(102, {4}))->payload, Bytes{0});
    EXPECT_EQ(cam.requestedUpgradeMode(), 4);

    // Address, port 10086, mode 0 (USB) or 4 (MTP); anything else is refused.
    tellV3(cam, device(97, {20, 88, 168, 192, 0x66, 0x27, 1}));
    EXPECT_FALSE(cam.settings().get(8, 97));
    tellV3(cam, device(97, {20, 88, 168, 192, 0x66, 0x27, 4}));
    EXPECT_EQ(cam.settings().get(8, 97), (Bytes{20, 88, 168, 192, 0x66, 0x27, 4}));
    tellV3(cam, device(100, {7, 0, 0, 10, 2}));
    EXPECT_EQ(cam.settings().get(8, 100), (Bytes{7, 0, 0, 10, 2}));
}
