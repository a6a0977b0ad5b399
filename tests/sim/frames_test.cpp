// The camera's answers to hand-built host frames, and the frames it refuses.
#include <gtest/gtest.h>

#include "host_frames.h"
#include "korvel/base/crc.h"
#include "sim/camera.h"

using namespace camsim;
using namespace camsim::test;

namespace {

// A default CameraConfig is a product-type-3 V3 camera on the network.
std::shared_ptr<Camera> networkCamera() {
    return std::make_shared<Camera>(CameraConfig{});
}

std::vector<std::vector<uint8_t>> feed(Camera& cam, const std::vector<uint8_t>& frame) {
    return cam.handleHostFrame(frame.data(), frame.size());
}

// An empty log yields a default-constructed ReceivedFrame, so the test can read its fields without
// first checking the log.
ReceivedFrame lastReceived(const Camera& cam) {
    const auto all = cam.received();
    return all.empty() ? ReceivedFrame{} : all.back();
}

} // namespace

TEST(CameraFrames, V3VersionRequestOnTheNetworkWorkedOutByHand) {
    auto cam = networkCamera();
    // Request: frame type 0, seq 0x1234, hdrLen 20, sender 12 (network host), receiver 13 (identity),
    // set 8 | id 16 << 6, token extension 02 06 + token; the header CRC worked out with CRC-16/USB.
    const std::vector<uint8_t> request = {0xAA, 0x01, 0x34, 0x12, 0x14, 0x00, 0x7F, 0xBC, 0x0C, 0x0D,
                                          0x08, 0x04, 0x02, 0x06, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    // Byte 1 changes from 0x01 to 0x29: bit 0, frame type 2 and a payload block. The seq is
    // echoed, sender and receiver are swapped, and the token extension becomes 03 06. A 4-byte
    // payload head starting with length 4 follows, then the four version bytes.
    const std::vector<uint8_t> expected = {0xAA, 0x29, 0x34, 0x12, 0x14, 0x00, 0x2E, 0xE9, 0x0D, 0x0C,
                                           0x08, 0x04, 0x03, 0x06, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66,
                                           0x04, 0x00, 0x8F, 0x97, 0x04, 0x03, 0x02, 0x01};
    const auto replies = feed(*cam, request);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], expected);
    const ReceivedFrame rec = lastReceived(*cam);
    EXPECT_TRUE(rec.accepted);
    EXPECT_EQ(rec.wireSet, 8);
    EXPECT_EQ(rec.wireId, 16);
    EXPECT_EQ(rec.seq, 0x1234);
}

TEST(CameraFrames, V2UuidRequestOnUsbWorkedOutByHand) {
    CameraConfig cfg;
    cfg.productType = 0;
    cfg.link = Link::Usb;
    cfg.v2HeaderCrc8 = true;
    // Turning on v2HeaderCrc8 makes the answer carry the CRC-8 described below.
    Camera cam(cfg);
    // V2 request: length 12, flags request | 0x10, seq 5, CRC-16 big-endian, nodes receiver 8 / sender 14,
    // cmdWord set 8 << 12 | 96. The answer: version nibble 2 and length 37, response flag, CRC-16, CRC-8
    // (over bytes 0-11 with 6-8 zero), nodes receiver 14 / sender 8, status byte 0, the uuid.
    const std::vector<uint8_t> request = {0xAA, 0x00, 0x0C, 0x12, 0x00, 0x05,
                                          0x67, 0xA0, 0x00, 0xE8, 0x80, 0x60};
    const std::vector<uint8_t> head = {0xAA, 0x20, 0x25, 0x01, 0x00, 0x05, 0x1C,
                                       0xE5, 0xE7, 0x8E, 0x80, 0x60, 0x00};
    const auto replies = feed(cam, request);
    ASSERT_EQ(replies.size(), 1u);
    // The answer is 37 bytes: the 13 header bytes checked below, followed by the uuid.
    ASSERT_EQ(replies[0].size(), 37u);
    EXPECT_EQ(std::vector<uint8_t>(replies[0].begin(), replies[0].begin() + 13), head);
    EXPECT_EQ(std::vector<uint8_t>(replies[0].begin() + 13, replies[0].end()),
              std::vector<uint8_t>(cfg.uuid.begin(), cfg.uuid.end()));
}

TEST(CameraFrames, UsbAnswersCarryNoTokenAndGoToHostNode10) {
    CameraConfig cfg;
    cfg.link = Link::Usb;
    Camera cam(cfg);
    // Over USB, the host is node 10 and sends no token. The answer goes back to node 10 from node
    // 13, still without a token.
    const auto replies = feed(cam, hostV3(HostV3().seq(9).set(8).id(105).sender(10).token(std::nullopt)));
    ASSERT_EQ(replies.size(), 1u);
    const Reply r = readV3(replies[0]);
    EXPECT_TRUE(r.crcOk);
    EXPECT_EQ(r.frameType, 2u);
    EXPECT_EQ(r.seq, 9);
    EXPECT_EQ(r.receiver, 10);
    EXPECT_EQ(r.sender, 13);
    EXPECT_FALSE(r.token);
    EXPECT_EQ(r.payload, (std::vector<uint8_t>{1, 0, 0, 0})); // upgrade program version 1
}

TEST(CameraFrames, RefusedFramesAreRecordedAndNeverAnswered) {
    const auto good = hostV3(HostV3().set(8).id(16));
    auto badHeaderCrc = good;
    // Bytes 6 and 7 hold the header CRC, so flipping one bit there breaks it.
    badHeaderCrc[6] ^= 1;
    auto withPayload = hostV3(HostV3().set(8).id(16).payload({1, 2, 3}));
    auto badPayloadCrc = withPayload;
    badPayloadCrc.at(24) ^= 1; // first payload byte, after the 20-byte header and the payload head
    auto cutPayload = withPayload;
    // Dropping the last byte leaves the payload one byte shorter than its head declares.
    cutPayload.pop_back();
    auto badStart = good;
    badStart[0] = 0x55;
    struct Case {
        const char* name;
        std::vector<uint8_t> frame;
        std::string reason;
    };
    // Each frame must be refused with exactly this reason string, and the log must keep its raw
    // bytes unchanged.
    const Case cases[] = {
        {"bad start byte", badStart, "bad start byte"},
        {"header crc", badHeaderCrc, "header crc"},
        {"payload crc", badPayloadCrc, "payload crc"},
        {"payload cut off", cutPayload, "payload cut off"},
        {"no token", hostV3(HostV3().set(8).id(16).token(std::nullopt)), "no token"},
        {"frame type 5", hostV3(HostV3().frameType(5).set(8).id(16)), "unknown frame type"},
        {"host node as receiver", hostV3(HostV3().set(8).id(16).receiver(10)),
         "addressed to no node of the camera"},
        // The version belongs to the identity node (13), not to the camera node (2) nor the AI node (4).
        {"camera node asked for the version", hostV3(HostV3().set(8).id(16).receiver(2)),
         "addressed to a node that does not own the command"},
        {"AI node asked for brightness", hostV3(HostV3().set(2).id(177).receiver(4).payload({1, 0, 0, 0})),
         "addressed to a node that does not own the command"},
        {"short", std::vector<uint8_t>(good.begin(), good.begin() + 8), "short frame"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh camera, so neither a learned token nor an earlier log entry
        // carries over between cases.
        auto cam = networkCamera();
        EXPECT_TRUE(feed(*cam, c.frame).empty());
        const ReceivedFrame rec = lastReceived(*cam);
        EXPECT_FALSE(rec.accepted);
        EXPECT_EQ(rec.reject, c.reason);
        EXPECT_EQ(rec.raw, c.frame);
    }
}

TEST(CameraFrames, SettersOfTheWrongLengthAreRefused) {
    struct Case {
        const char* name;
        int id;
        std::vector<uint8_t> payload;
        bool accepted;
    };
    // Wire 177 (brightness, an i32), 101 (absolute zoom: speed and position, u32 each), 4 (photos: two u32).
    const Case cases[] = {
        {"brightness", 177, {5, 0, 0, 0}, true},
        {"brightness as one byte", 177, {5}, false},
        {"brightness with a spare byte", 177, {5, 0, 0, 0, 0}, false},
        {"zoom", 101, {0, 0, 0, 0, 0x90, 1, 0, 0}, true},
        {"zoom without its position", 101, {0, 0, 0, 0}, false},
        {"photos", 4, {1, 0, 0, 0, 2, 0, 0, 0}, true},
        {"photos empty", 4, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto cam = networkCamera();
        // One-way setters (frame type 1) are stored only when the payload has exactly the
        // command's length.
        tellV3(*cam, HostV3().frameType(1).set(2).id(c.id).receiver(2).payload(c.payload));
        EXPECT_EQ(cam->settings().get(2, c.id).has_value(), c.accepted);
    }
    // Asked for an answer, a setter of the wrong length gets the error bit (mirror/flip, wire 97, an i32).
    for (const auto& [payload, accepted] :
         {std::pair{std::vector<uint8_t>{1, 0, 0, 0}, true}, std::pair{std::vector<uint8_t>{1}, false}}) {
        auto cam = networkCamera();
        // askV3 sends a request that expects an answer. The 1-byte payload earns an error-bit
        // answer and is not stored.
        const auto reply = askV3(*cam, HostV3().set(2).id(97).receiver(2).payload(payload));
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->error, !accepted);
        EXPECT_EQ(cam->settings().get(2, 97).has_value(), accepted);
    }
    // V2 has no error bit: a face-focus setter of the V3 length gets no answer and is not stored.
    CameraConfig v2;
    v2.productType = 0;
    auto old = std::make_shared<Camera>(v2);
    // The V2 face-focus setter takes one byte, so the four-byte V3 form is neither answered nor
    // stored.
    EXPECT_FALSE(askV2(*old, HostV2().set(1).id(978).receiver(1).payload({1, 0, 0, 0})));
    EXPECT_FALSE(old->settings().get(1, 978).has_value());
    EXPECT_TRUE(askV2(*old, HostV2().set(1).id(978).receiver(1).payload({1})));
    EXPECT_TRUE(old->settings().get(1, 978).has_value());
}

TEST(CameraFrames, TokenIsLearnedThenEnforcedAndRenewedByRegistration) {
    auto cam = networkCamera();
    const Token other{9, 8, 7, 6, 5, 4};
    // The first accepted frame teaches the camera the host token kToken.
    ASSERT_EQ(feed(*cam, hostV3(HostV3().set(8).id(16))).size(), 1u);
    EXPECT_EQ(cam->hostToken(), kToken);

    EXPECT_TRUE(feed(*cam, hostV3(HostV3().set(8).id(16).token(other))).empty());
    EXPECT_EQ(lastReceived(*cam).reject, "token mismatch");

    // A new host process registers with its own token; from then on that one counts.
    const std::vector<uint8_t> registration = {12, 1, 0, 1, 0, 0, 127, 0x39, 0x30};
    ASSERT_EQ(
        feed(*cam, hostV3(HostV3().set(1).id(32).receiver(1).token(other).payload(registration))).size(), 1u);
    EXPECT_EQ(cam->hostToken(), other);
    const auto replies = feed(*cam, hostV3(HostV3().set(8).id(16).token(other)));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(readV3(replies[0]).token, other);
}

TEST(CameraFrames, V2ChecksTheHeaderCrc8WhenTheVersionNibbleSaysSo) {
    CameraConfig cfg;
    cfg.productType = 4;
    cfg.link = Link::Usb;
    Camera cam(cfg);
    auto withCrc8 = hostV2(HostV2().set(8).id(16).headerCrc8(true));
    EXPECT_EQ(feed(cam, withCrc8).size(), 1u);
    // Flips a bit in byte 8. The CRC-16 is then recomputed with its own two bytes zeroed and
    // written back big-endian, so only the CRC-8 check can fail.
    withCrc8[8] ^= 0x40;
    // Recompute the CRC-16 so that only the CRC-8 is wrong.
    withCrc8[6] = withCrc8[7] = 0;
    const uint16_t crc = korvel::crc16Usb(withCrc8.data(), withCrc8.size());
    withCrc8[6] = static_cast<uint8_t>(crc >> 8);
    withCrc8[7] = static_cast<uint8_t>(crc);
    EXPECT_TRUE(feed(cam, withCrc8).empty());
    EXPECT_EQ(lastReceived(cam).reject, "header crc8");

    auto badCrc16 = hostV2(HostV2().set(8).id(16));
    // This frame has no CRC-8, so a broken CRC-16 is reported as "crc16".
    badCrc16[7] ^= 1;
    EXPECT_TRUE(feed(cam, badCrc16).empty());
    EXPECT_EQ(lastReceived(cam).reject, "crc16");
}

TEST(CameraFrames, ErrorBitAnswersOfARefusedRegistration) {
    auto cam = networkCamera();
    struct Case {
        const char* name;
        std::vector<uint8_t> payload;
        bool error;
    };
    // Each registration gets a valid answer with an empty payload, and the error bit marks every
    // case except the valid one: a wrong host node, a missing port byte, or a second byte other
    // than 1.
    const Case cases[] = {
        {"valid", {12, 1, 0, 1, 0, 0, 127, 0x39, 0x30}, false},
        {"wrong host node", {6, 1, 0, 1, 0, 0, 127, 0x39, 0x30}, true},
        {"eight bytes", {12, 1, 0, 1, 0, 0, 127, 0x39}, true},
        {"second byte not 1", {12, 0, 0, 1, 0, 0, 127, 0x39, 0x30}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto replies = feed(*cam, hostV3(HostV3().set(1).id(32).receiver(1).payload(c.payload)));
        ASSERT_EQ(replies.size(), 1u);
        const Reply r = readV3(replies[0]);
        EXPECT_TRUE(r.crcOk);
        EXPECT_EQ(r.error, c.error);
        EXPECT_TRUE(r.payload.empty());
    }
}
