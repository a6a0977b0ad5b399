/*
 * Tests decodeV3, which parses a V3 wire frame into a DevMsg. It checks the header and payload
 * CRCs, removes extension items in place and, on network link 1, compares a token item with the
 * process frame token. The fixture sets kTestToken before each test so that token comparisons have
 * a known reference. A successful decode keeps wire numbers in the record and logs nothing. A
 * rejection returns a numeric code, logs at most one line, and leaves the buffer bytes as they
 * were.
 */
#include <gtest/gtest.h>

#include "frame_vectors.h"
#include "korvel/protocol/frame_codec.h"
#include "korvel/protocol/frame_token.h"
#include "korvel/protocol/wire_tables.h"
#include "message_builder.h"
#include "support/log_capture.h"

using namespace korvel;
using namespace korvel::test;

namespace {

class V3Decode : public ::testing::Test {
protected:
    void SetUp() override { setFrameToken(kTestToken); }
};

struct Decoded {
    int code;
    DevMsg msg;
};

// decodeV3 reads linkMode from the record it fills, so linkMode is set before the call. len lets a
// case pass fewer bytes than the frame holds.
Decoded decode(Bytes& buf, uint32_t linkMode, size_t len) {
    Decoded d;
    d.msg.linkMode = linkMode;
    d.code = decodeV3(buf.data(), len, &d.msg);
    return d;
}
Decoded decode(Bytes& buf, uint32_t linkMode) {
    return decode(buf, linkMode, buf.size());
}

} // namespace

TEST_F(V3Decode, RecordsCarryWireNumbersResultAndPayload) {
    // The error bit gives result 254 whatever the length. Otherwise the result is the payload
    // count mod 128: 1023 gives 127, and len 1036 is 13 plus 1023.
    struct Case {
        const char* name;
        Bytes frame;
        uint32_t linkMode;
        RecordFields
            record; // len, frameType, seq, receiver/idx, sender/idx, set, id, protoVer, result, payload
    } cases[] = {
        {"response to the USB host",
         kV3CameraResponse,
         0,
         {16, 2, 0x1234, 10, 0, 2, 0, 2, 177, 3, 3, {0x0A, 0x0B, 0x0C}}},
        {"extensions skipped, right token",
         kV3CameraOneWayWithExtensions,
         1,
         {15, 1, 7, 12, 0, 4, 1, 4, 238, 3, 2, {0x55, 0xAA}}},
        {"error bit gives 254 whatever the length",
         kV3CameraError,
         0,
         {14, 2, 1, 10, 0, 2, 0, 2, 177, 3, 254, {0x00}}},
        {"200 bytes: result 200 mod 128 = 72, all copied",
         v3CameraResponse200(),
         0,
         {213, 2, 2, 10, 0, 2, 0, 2, 177, 3, 72, countingBytes(200)}},
        {"1023 bytes: the most a record holds",
         v3CameraResponse1023(),
         0,
         {1036, 2, 8, 10, 0, 2, 0, 2, 177, 3, 127, countingBytes(1023)}},
        {"network, hdrLen 12: no token to check",
         kV3NetworkResponseNoToken,
         1,
         {13, 2, 3, 12, 0, 2, 0, 2, 177, 3, 0, {}}},
        {"network, only a type-2 item: passes",
         kV3HostTokenItemOnly,
         1,
         {13, 2, 4, 12, 0, 2, 0, 2, 177, 3, 0, {}}},
        {"wrong token off the network link: not checked",
         kV3WrongToken,
         0,
         {13, 2, 4, 12, 0, 2, 0, 2, 177, 3, 0, {}}},
        {"other receiver with sub-index 1 passes",
         kV3ToCameraIdx1,
         0,
         {13, 2, 5, 2, 1, 10, 0, 2, 177, 3, 0, {}}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        const Decoded d = decode(c.frame, c.linkMode);
        ASSERT_EQ(d.code, 0);
        expectRecord(d.msg, c.record);
        EXPECT_EQ(d.msg.linkMode, c.linkMode);
        EXPECT_TRUE(log.lines().empty());
    }
}

TEST_F(V3Decode, ExtensionsAreRemovedInPlace) {
    Bytes buf = kV3CameraOneWayWithExtensions;
    ASSERT_EQ(decode(buf, 1).code, 0);
    // hdrLen at bytes 4 and 5 now reads 12, the smallest header, because the extension items were
    // cut out.
    EXPECT_EQ(buf[4] | (buf[5] << 8), 12);
    // The payload block (payloadLen 2, CRC 0x2941, 55 AA) now starts at offset 12.
    EXPECT_EQ(Bytes(buf.begin() + 12, buf.begin() + 18), (Bytes{0x02, 0x00, 0x41, 0x29, 0x55, 0xAA}));
}

TEST_F(V3Decode, WireSetAndIdTranslateBackToLogical) {
    Bytes buf = kV3CameraOneWayWithExtensions;
    const Decoded d = decode(buf, 1);
    ASSERT_EQ(d.code, 0);
    // The record keeps wire numbers, so logical values come from the inverse tables, and the id
    // lookup is keyed by the logical set found first.
    const int set = logicalCmdSet(true, d.msg.cmdSet);
    EXPECT_EQ(set, 3);
    EXPECT_EQ(logicalCmdId(true, set, d.msg.cmdId), 84); // wire 238 is shared by 84 and 85
    EXPECT_EQ(logicalNode(true, d.msg.sender), 3);
}

TEST_F(V3Decode, RejectsWithTheRightCodeAndLogLine) {
    struct Case {
        const char* name;
        Bytes frame;
        size_t len;
        uint32_t linkMode;
        int code;
        const char* logLine; // nullptr: nothing is logged
    } cases[] = {
        {"bad start byte", with(kV3CameraResponse, 0, 0xAB), 19, 0, 1, nullptr},
        {"empty read", kV3CameraResponse, 0, 0, 1, nullptr},
        {"shorter than the hdrLen field", kV3CameraResponse, 5, 0, 2, nullptr},
        {"hdrLen below 12", with(kV3CameraResponse, 4, 11), 19, 0, 2, nullptr},
        {"hdrLen beyond the buffer", kV3CameraResponse, 11, 0, 3, nullptr},
        {"header CRC", with(kV3CameraResponse, 2, 0x35), 19, 0, 5,
         "crc16 error in header, crc16 received = 0x6000, calculated =0xa551"},
        {"addressed to the camera", kV3ToCamera, 12, 0, 7, nullptr},
        {"payload block header cut off", kV3CameraResponse, 15, 0, 3,
         "Data len error, len = 15, header = 12"},
        {"payload cut off", kV3CameraResponse, 18, 0, 3, "Data len error, len = 18, total = 19"},
        {"payload cut off, to the network host: silent", kV3CameraResponseToNetworkHost, 18, 1, 3, nullptr},
        {"payload CRC", with(kV3CameraResponse, 18, 0x0D), 19, 0, 5,
         "crc16 error in payload, crc16 received = 0xc8f0, calculated = 0x0831"},
        {"payload larger than a record holds", v3CameraResponse1024(), 1040, 0, 3,
         "payload too long for a message, len = 1024"},
        {"wrong token", kV3WrongToken, 20, 1, 13, "token error = 0x11 0x22 0x33 0x44 0x55 0x00"},
        {"token item of the wrong length", kV3ShortTokenItem, 19, 1, 13, "token error = 5"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        const Bytes before = c.frame;
        EXPECT_EQ(decode(c.frame, c.linkMode, c.len).code, c.code);
        if (c.logLine) {
            EXPECT_TRUE(log.contains(c.logLine, 100));
            EXPECT_EQ(log.lines().size(), 1u);
        } else {
            EXPECT_TRUE(log.lines().empty());
        }
        EXPECT_EQ(c.frame, before) << "a rejected buffer keeps its bytes (CRC fields restored)";
    }
}

TEST_F(V3Decode, NoBufferOrNoRecord) {
    DevMsg msg;
    // A null buffer and a null record are each rejected with code 14.
    EXPECT_EQ(decodeV3(nullptr, 12, &msg), 14);
    Bytes buf = kV3CameraResponse;
    EXPECT_EQ(decodeV3(buf.data(), buf.size(), nullptr), 14);
}
