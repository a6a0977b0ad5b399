/*
 * Checks that encodeFrame and decodeFrame pick the V2 or V3 frame layout from a protocol version,
 * and that isAddressedToHost picks the host's receiver node from the link mode and version.
 * setFrameToken must run before encoding because the encoder reads that token. The expected frames
 * are fixed byte vectors shared with other tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "frame_vectors.h"
#include "korvel/protocol/frame_codec.h"
#include "korvel/protocol/frame_token.h"
#include "message_builder.h"

using namespace korvel;
using namespace korvel::test;

TEST(EncodeFrame, ChoosesTheFormatByProtocolVersionAndZeroesTheBuffer) {
    setFrameToken(kTestToken);
    std::array<uint8_t, kFrameBufferSize> frame;

    DevMsg v3 =
        makeMsg({.seq = 0x1234, .receiver = 1, .cmdSet = 1, .cmdId = 79, .protoVer = 3, .linkMode = 1});
    // The buffer is pre-filled with 0xEE so the zero check after the frame proves encodeFrame
    // clears the rest of the buffer itself.
    frame.fill(0xEE);
    // The return value is the encoded length.
    ASSERT_EQ(encodeFrame(v3, frame.data()), kV3NetworkRequest.size());
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 20), kV3NetworkRequest);
    EXPECT_TRUE(allZeroFrom(frame.data() + 20, frame.data() + frame.size()));

    DevMsg v2 = makeMsg({.seq = 0x0102, .receiver = 2, .cmdSet = 2, .cmdId = 4, .payload = {0xAB, 0xCD}});
    frame.fill(0xEE);
    ASSERT_EQ(encodeFrame(v2, frame.data()), kV2HostRequest.size());
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 14), kV2HostRequest);
}

TEST(DecodeFrame, ChoosesTheFormatByProtocolVersion) {
    const struct {
        uint32_t protoVer;
        const Bytes& frame;
        int code;
    } cases[] = {
        {3, kV3CameraResponse, 0},     {0, kV2CameraResponseCrc8, 0}, {2, kV2CameraResponseCrc8, 0},
        {0, kV3CameraResponse, 3},     // read as V2, its length field says 0x934 bytes
        {3, kV2CameraResponseCrc8, 3}, // read as V3, its hdrLen field says 0x0201 bytes
    };
    // Versions 0 and 2 both decode as V2. A frame read under the wrong layout returns 3 because
    // its length field points past the buffer.
    for (const auto& c : cases) {
        Bytes buf = c.frame;
        DevMsg msg;
        EXPECT_EQ(decodeFrame(c.protoVer, buf.data(), buf.size(), &msg), c.code) << c.protoVer;
    }
}

TEST(ReceiverCheck, HostNodeDependsOnLinkAndVersion) {
    const struct {
        uint8_t receiver;
        uint32_t protoVer, linkMode;
        bool forHost;
    } cases[] = {
        {10, 3, 0, true},  {12, 3, 0, false}, {10, 3, 2, true},  {12, 3, 1, true},
        {10, 3, 1, false}, {12, 3, 3, true},  {14, 0, 0, true},  {10, 0, 0, false},
        {14, 0, 2, true},  {12, 0, 1, true},  {14, 0, 1, false},
    };
    for (const auto& c : cases) {
        DevMsg msg;
        msg.receiver = c.receiver;
        EXPECT_EQ(isAddressedToHost(msg, c.protoVer, c.linkMode), c.forHost)
            << "receiver " << int(c.receiver) << " version " << c.protoVer << " link " << c.linkMode;
    }
}
