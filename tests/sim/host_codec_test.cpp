// The host's codec and the camera agree: frames the host encodes from logical numbers reach the camera's
// handlers, and the camera's answers pass the host's decoder and receiver check. Both sides' bytes are pinned
// by hand-worked vectors in their own suites; this checks the translation between them.
#include <gtest/gtest.h>

#include "korvel/protocol/frame_codec.h"
#include "korvel/protocol/frame_token.h"
#include "korvel/protocol/wire_tables.h"
#include "sim/camera.h"

using namespace camsim;

namespace {

// One transport under test: the simulator's product type and link, paired with the host codec's
// link-mode value for the same link.
struct LinkCase {
    const char* name;
    int productType;
    camsim::Link link;
    uint32_t linkMode;
};

// Builds the request from logical numbers only, so encodeFrame alone does the translation to wire
// bytes that the test checks. Product types 2, 3 and 7 select kProtoV3 and any other selects
// version 0, so the product-0 case drives the V2 path.
korvel::DevMsg identityRequest(const LinkCase& l, uint16_t cmdId, uint16_t seq) {
    korvel::DevMsg msg;
    msg.cmdSet = 5;
    msg.cmdId = cmdId;
    msg.receiver = 7;
    msg.seq = seq;
    msg.protoVer = (l.productType == 2 || l.productType == 3 || l.productType == 7) ? korvel::kProtoV3 : 0;
    msg.linkMode = l.linkMode;
    return msg;
}

} // namespace

TEST(HostCodecCrossCheck, IdentityRequestsRoundTripOnEveryLinkAndVersion) {
    // Set once before the loop, so every case encodes with the same token.
    korvel::setFrameToken({0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6});
    const LinkCase links[] = {
        {"V3 network", 3, camsim::Link::Network, korvel::kLinkNetwork},
        {"V3 USB", 2, camsim::Link::Usb, korvel::kLinkUsbVideo},
        {"V3 MTP", 7, camsim::Link::Mtp, korvel::kLinkMtp},
        {"V2 USB", 0, camsim::Link::Usb, korvel::kLinkUsbVideo},
    };
    for (const LinkCase& l : links) {
        // Each link runs with and without the camera's V2 header CRC-8 option, giving eight cases
        // from the four links.
        for (bool crc8 : {false, true}) {
            SCOPED_TRACE(std::string(l.name) + (crc8 ? " with CRC-8" : ""));
            CameraConfig cfg = makeCameraConfig(l.productType, 5, l.link);
            cfg.v2HeaderCrc8 = crc8;
            Camera cam(cfg);
            korvel::DevMsg msg = identityRequest(l, 6, 0x0102); // serial number
            uint8_t frame[korvel::kFrameBufferSize];
            const size_t len = korvel::encodeFrame(msg, frame);
            const auto replies = cam.handleHostFrame(frame, len);
            // On failure, this prints why the camera refused the last frame it received.
            ASSERT_EQ(replies.size(), 1u) << cam.received().back().reject;

            std::vector<uint8_t> reply = replies[0];
            korvel::DevMsg decoded;
            // The link mode is placed in the output struct before decoding, since decodeFrame is
            // given no separate link argument.
            decoded.linkMode = l.linkMode;
            ASSERT_EQ(korvel::decodeFrame(msg.protoVer, reply.data(), reply.size(), &decoded),
                      korvel::kFrameOk);
            EXPECT_TRUE(korvel::isAddressedToHost(decoded, msg.protoVer, l.linkMode));
            EXPECT_EQ(decoded.frameType, korvel::kFrameResponse);
            EXPECT_EQ(decoded.seq, 0x0102);
            // The result must be 14, the same number of bytes that are compared with the serial
            // right after the first payload byte.
            EXPECT_EQ(decoded.result(), 14);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(decoded.payload + 1), 14), cfg.serial);
        }
    }
}

TEST(HostCodecCrossCheck, UnsolicitedMessagesDecodeToTheirLogicalNumbers) {
    Camera cam(CameraConfig{});
    cam.sendWarning(8);
    // The warning is pulled with takeFrameForHost, and the assertion fails if nothing came out.
    auto frame = cam.takeFrameForHost();
    ASSERT_TRUE(frame);
    korvel::DevMsg decoded;
    decoded.linkMode = korvel::kLinkNetwork;
    ASSERT_EQ(korvel::decodeFrame(korvel::kProtoV3, frame->data(), frame->size(), &decoded),
              korvel::kFrameOk);
    EXPECT_EQ(decoded.frameType, korvel::kFrameOneWay);
    // Camera set 1, warning 122 on the host's side.
    EXPECT_EQ(korvel::logicalCmdSet(true, decoded.cmdSet), 1);
    EXPECT_EQ(korvel::logicalCmdId(true, 1, decoded.cmdId), 122);
}
