// The host's codec and the camera agree: frames the host encodes from logical numbers reach the camera's
// handlers, and the camera's answers pass the host's decoder and receiver check. Both sides' bytes are pinned
// by hand-worked vectors in their own suites; this checks the translation between them.
#include <gtest/gtest.h>

#include "korvel/commands/image_param_ranges.h"
#include "korvel/commands/list_answers.h"
#include "korvel/protocol/frame_codec.h"
#include "korvel/protocol/frame_token.h"
#include "korvel/protocol/wire_tables.h"
#include "sim/camera.h"

using namespace camsim;

namespace {

// One transport under test: the simulator's product type and link, paired with the host codec's
// link-mode value for that link.
struct LinkCase {
    const char* name;
    int productType;
    camsim::Link link;
    uint32_t linkMode;
};

// The request uses logical numbers only, so encodeFrame does all of the translation under test.
// Product types 2, 3 and 7 get kProtoV3 and every other type gets 0, which makes the product-0
// case the V2 one.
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
        // Every link is tried with and without the camera's V2 header CRC-8 option: four links by
        // two settings, eight cases.
        for (bool crc8 : {false, true}) {
            SCOPED_TRACE(std::string(l.name) + (crc8 ? " with CRC-8" : ""));
            CameraConfig cfg = makeCameraConfig(l.productType, 5, l.link);
            cfg.v2HeaderCrc8 = crc8;
            Camera cam(cfg);
            korvel::DevMsg msg = identityRequest(l, 6, 0x0102); // serial number
            uint8_t frame[korvel::kFrameBufferSize];
            const size_t len = korvel::encodeFrame(msg, frame);
            const auto replies = cam.handleHostFrame(frame, len);
            // On failure, this shows the camera's reason for refusing the last frame it received.
            ASSERT_EQ(replies.size(), 1u) << cam.received().back().reject;

            std::vector<uint8_t> reply = replies[0];
            korvel::DevMsg decoded;
            // The link mode goes into the output struct before the call, because decodeFrame takes
            // no other link argument.
            decoded.linkMode = l.linkMode;
            ASSERT_EQ(korvel::decodeFrame(msg.protoVer, reply.data(), reply.size(), &decoded),
                      korvel::kFrameOk);
            EXPECT_TRUE(korvel::isAddressedToHost(decoded, msg.protoVer, l.linkMode));
            EXPECT_EQ(decoded.frameType, korvel::kFrameResponse);
            EXPECT_EQ(decoded.seq, 0x0102);
            // A result of 14 matches the 14 bytes after the first payload byte, which must equal
            // the configured serial.
            EXPECT_EQ(decoded.result(), 14);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(decoded.payload + 1), 14), cfg.serial);
        }
    }
}

TEST(HostCodecCrossCheck, UnsolicitedMessagesDecodeToTheirLogicalNumbers) {
    Camera cam(CameraConfig{});
    cam.sendWarning(8);
    // The warning is fetched with takeFrameForHost, and the assertion fails if nothing was queued.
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

TEST(HostCodecCrossCheck, ListAndRangeAnswersDecodeWithTheHostParsers) {
    CameraConfig cfg;
    cfg.wdrModes = {2, 0, 7};
    cfg.whiteBalance = WhiteBalanceModes{{1, 2, 3, 4, 5, 6}, 3, 4600};
    Camera cam(cfg);
    // Sends one V3 network request for a list command and returns the bytes after the result byte
    // of its single reply. Because the request is built from logical numbers, each call also
    // checks that the camera saw the wire id that wireKey gives for the same command.
    const auto answer = [&](Command command) {
        const WireKey key = *wireKey(command, true);
        korvel::DevMsg msg;
        msg.cmdSet = 1;
        // Host-side logical ids: 16 for the WDR list, 55 for the white-balance list, and 125 for
        // anything else, which here is only ImageParamRanges.
        msg.cmdId = static_cast<uint16_t>(command == Command::WdrList            ? 16
                                          : command == Command::WhiteBalanceList ? 55
                                                                                 : 125);
        msg.receiver = 1;
        msg.protoVer = korvel::kProtoV3;
        msg.linkMode = korvel::kLinkNetwork;
        uint8_t frame[korvel::kFrameBufferSize];
        const size_t len = korvel::encodeFrame(msg, frame);
        auto replies = cam.handleHostFrame(frame, len);
        // The encoded logical id must arrive as the command's wire id; received().back() is the
        // frame just handled.
        EXPECT_EQ(cam.received().back().wireId, key.id);
        korvel::DevMsg decoded;
        decoded.linkMode = korvel::kLinkNetwork;
        // This is EXPECT, not ASSERT, because a fatal assertion cannot be used in a lambda that
        // returns a vector. replies.at(0) throws if the camera sent nothing.
        EXPECT_EQ(korvel::decodeFrame(korvel::kProtoV3, replies.at(0).data(), replies.at(0).size(), &decoded),
                  korvel::kFrameOk);
        // The whole payload follows the result byte, whatever its length modulo 128.
        return std::vector<uint8_t>(decoded.payload + 1, decoded.payload + 1 + (decoded.len - 13));
    };

    std::vector<int> wdr;
    const auto wdrAnswer = answer(Command::WdrList);
    // The order 2, 0, 7 is unsorted, so the check also shows that the parser keeps the camera's
    // order.
    ASSERT_TRUE(korvel::decodeWdrList(wdrAnswer.data(), wdrAnswer.size(), wdr));
    EXPECT_EQ(wdr, (std::vector<int>{2, 0, 7}));

    std::vector<int> modes;
    int current = 0, value = 0;
    const auto wbAnswer = answer(Command::WhiteBalanceList);
    // Besides the mode list, the answer carries the configured current mode (3) and value (4600),
    // both checked below.
    ASSERT_TRUE(korvel::decodeWhiteBalanceList(wbAnswer.data(), wbAnswer.size(), modes, current, value));
    EXPECT_EQ(modes, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(current, 3);
    EXPECT_EQ(value, 4600);

    korvel::RangeTable table;
    const auto ranges = answer(Command::ImageParamRanges);
    // Only the zoom entry of the filled table is checked, against the config's third range.
    ASSERT_TRUE(korvel::storeImageParamRanges(ranges.data(), ranges.size(), table));
    const auto& zoom = table[korvel::RangeKind::ZoomAbsolute];
    EXPECT_TRUE(zoom.valid);
    EXPECT_EQ(zoom.min, cfg.imageRanges[2].min);
    EXPECT_EQ(zoom.max, cfg.imageRanges[2].max);
    EXPECT_EQ(zoom.def, cfg.imageRanges[2].def);
    EXPECT_EQ(zoom.step, cfg.imageRanges[2].step);
}
