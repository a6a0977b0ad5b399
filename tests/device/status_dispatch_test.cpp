// The handlers of unsolicited messages over a DeviceState, without a link.
#include "korvel/device/status_dispatch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "korvel/base/bytes.h"
#include "support/log_capture.h"

using namespace korvel;

namespace {

using Bytes = std::vector<uint8_t>;

// One delivered notice as passed to the event callback; codes() later reads only the code.
struct Notice {
    int code;
    const void* data;
};

class StatusDispatchTest : public ::testing::Test {
protected:
    // The callback checks that the user pointer comes back as &state, records each notice in
    // arrival order and forwards it to onNotice so a test can read the data during the call. The
    // gate is then opened, since gated notices are dropped while it is closed.
    void SetUp() override {
        state.setEventCallback(
            [this](void* user, int code, const void* data) {
                EXPECT_EQ(user, &state);
                notices.push_back({code, data});
                onNotice(code, data);
            },
            &state);
        state.setGate(true);
    }

    // Calls the dispatcher on a logical set and id with the raw payload, skipping wire
    // translation; the product type defaults to the one for which status-change notices are
    // raised.
    void send(int set, int id, const Bytes& payload, int productType = ZelvixKiteAir) {
        dispatchUnsolicited(target(productType), set, id, payload.data(), payload.size());
    }

    // Bundles the state, the product type, a fixed serial that the disconnect log echoes, and a
    // setter that writes into ticks; ticks starts at -1 so a test can tell whether the setter ran.
    DispatchTarget target(int productType = ZelvixKiteAir) {
        return DispatchTarget{state, productType, "B0123456789ABC", [this](int t) { ticks = t; }};
    }

    // Flattens the recorded notices to their codes in arrival order, which is the form every
    // expectation compares.
    std::vector<int> codes() const {
        std::vector<int> out;
        for (const auto& n : notices)
            out.push_back(n.code);
        return out;
    }

    // Builds the common payload shape: a 32-bit little-endian code followed by extra bytes. For
    // example, coded(8, {0xAB}) gives 08 00 00 00 AB.
    static Bytes coded(uint32_t code, Bytes data = {}) {
        Bytes b(4);
        putLe32(b.data(), code);
        b.insert(b.end(), data.begin(), data.end());
        return b;
    }

    DeviceState state;
    int ticks = -1;
    std::vector<Notice> notices;
    // Replaced by a test that must look at the data pointer while the callback runs; the default
    // ignores it.
    std::function<void(int, const void*)> onNotice = [](int, const void*) {};
    test::LogCapture log;
};

// system > switches: s1 = 1, s2 = 1 (byte 30 = 0x03)
const Bytes kStatusByte30Is3 = {0x12, 0x06, 0x0A, 0x04, 0x08, 0x01, 0x10, 0x01};

} // namespace

// Set 1 id 122 carries a warning code; each listed warning maps to one notice whose data points at
// the bytes after the 4-byte code, so its first byte reads 0xAB. With the gate closed no notice is
// raised, and warning 7 has no notice even with the gate open but is still logged.
TEST_F(StatusDispatchTest, WarningsAreGatedAndCarryTheBytesAfterTheWarning) {
    struct Case {
        uint32_t warning;
        int code;
    } cases[] = {{0, 12}, {2, 1001}, {6, 1005}, {8, 1009}, {9, 1006}, {10, 1000}};
    for (const auto& c : cases) {
        notices.clear();
        // The check runs inside the callback because the data points into the payload built by
        // coded, a temporary that ends when send returns.
        onNotice = [&](int, const void* data) {
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(static_cast<const uint8_t*>(data)[0], 0xAB);
        };
        send(1, 122, coded(c.warning, {0xAB, 0xCD}));
        EXPECT_EQ(codes(), std::vector<int>{c.code}) << c.warning;
        // 32 bytes holds the longest possible line, "camera warn: " plus up to ten digits and the
        // terminator.
        char line[32];
        std::snprintf(line, sizeof line, "camera warn: %u", c.warning);
        EXPECT_TRUE(log.contains(line, 400)) << line;
    }
    notices.clear();
    state.setGate(false);
    send(1, 122, coded(8));
    EXPECT_TRUE(notices.empty());
    state.setGate(true);
    send(1, 122, coded(7));
    EXPECT_TRUE(notices.empty());
    EXPECT_TRUE(log.contains("camera warn: 7", 400));
}

// Id 123 is an error and id 121 an event. Errors 1 and 2 share code 8, error 4 gives 9 only with
// the gate open, and error 3 gives nothing. Event 5 gives 1000 even with the gate closed, but only
// when the following 32-bit value is 1; a value of 2, or only two bytes after the code, give
// nothing. Events 14 and 20 are gated and 21 has no notice. Every row is logged either way.
TEST_F(StatusDispatchTest, ErrorsAndEvents) {
    struct Case {
        int id;
        Bytes payload;
        bool gateOpen;
        std::vector<int> codes;
        const char* logLine;
    } cases[] = {
        {123, coded(1), true, {8}, "camera error: 1"},
        {123, coded(2), true, {8}, "camera error: 2"},
        {123, coded(4), true, {9}, "camera error: 4"},
        {123, coded(3), true, {}, "camera error: 3"},
        {123, coded(4), false, {}, "camera error: 4"},
        {121, coded(5, {1, 0, 0, 0}), false, {1000}, "camera event: 5"},
        {121, coded(5, {1, 0, 0, 0}), true, {1000}, "camera event: 5"},
        {121, coded(5, {2, 0, 0, 0}), true, {}, "camera event: 5"},
        {121, coded(5, {1, 0}), true, {}, "camera event: 5"},
        {121, coded(14), true, {2008}, "camera event: 14"},
        {121, coded(14), false, {}, "camera event: 14"},
        {121, coded(20, {9}), true, {2005}, "camera event: 20"},
        {121, coded(21), true, {}, "camera event: 21"},
    };
    for (const auto& c : cases) {
        notices.clear();
        // Clearing the log per row makes contains match this row's line rather than one left by an
        // earlier row.
        log.clear();
        state.setGate(c.gateOpen);
        send(1, c.id, c.payload);
        EXPECT_EQ(codes(), c.codes) << c.logLine << " gate " << c.gateOpen;
        EXPECT_TRUE(log.contains(c.logLine, 400)) << c.logLine;
    }
}

// A payload shorter than its 4-byte code, empty included, is dropped before anything is logged, so
// neither a notice nor a log line appears.
TEST_F(StatusDispatchTest, MessagesTooShortForTheirCodeAreIgnored) {
    for (int id : {121, 122, 123}) {
        send(1, id, {8, 0, 0});
        send(1, id, {});
    }
    EXPECT_TRUE(notices.empty());
    EXPECT_TRUE(log.lines().empty());
}

// Set 6 id 3 sets the ticks to 0, id 1 sets them to 10000 and logs the serial from the target, and
// id 6 logs its first payload byte as the connection event. None of them raise a notice.
TEST_F(StatusDispatchTest, NetworkNotices) {
    send(6, 3, {});
    EXPECT_EQ(ticks, 0);
    send(6, 1, {});
    EXPECT_EQ(ticks, 10000);
    EXPECT_TRUE(log.contains("net device disconnect: B0123456789ABC", 300));
    send(6, 6, {4});
    EXPECT_TRUE(log.contains("net device conn event: 4", 300));
    EXPECT_TRUE(notices.empty());
}

// Ids 84 and 96 of set 3 set posChanged and id 85 leaves it alone; nothing in these sends clears
// it, so the test resets it by hand before each one.
TEST_F(StatusDispatchTest, PositionChangedStaysUntilCleared) {
    for (int id : {84, 96}) {
        state.posChanged = false;
        send(3, id, {});
        EXPECT_TRUE(state.posChanged) << id;
    }
    state.posChanged = false;
    send(3, 85, {});
    EXPECT_FALSE(state.posChanged);
}

// Id 120 decodes the report, packs it into the cached block (byte 0 reads 60 after packing),
// stamps the update time and diffs against the previous block. The first message sets two bits of
// byte 30 and gives codes 0 and 1, repeating it gives nothing, and an empty message packs to
// zeros, clears both bits and gives 0 and 1 again.
TEST_F(StatusDispatchTest, StatusMessageFillsTheCacheAndNotifiesChangesInOrder) {
    const int64_t before = monotonicNs();
    send(1, 120, kStatusByte30Is3);
    EXPECT_EQ(codes(), (std::vector<int>{0, 1}));
    const CameraStatus status = state.cameraStatus();
    EXPECT_EQ(status.data[0], 60);
    EXPECT_EQ(status.data[30], 0x03);
    EXPECT_GE(state.cameraUpdateTimeNs(), before);

    notices.clear();
    send(1, 120, kStatusByte30Is3);
    EXPECT_TRUE(notices.empty()) << "nothing changed";
    send(1, 120, {});
    EXPECT_EQ(codes(), (std::vector<int>{0, 1})) << "both bits cleared";
}

// The cache is filled for every product, but notices also need the default product type, an open
// gate and a callback. The second state never opens its gate, so its callback stays silent; the
// third opens it without a callback and must still fill the cache.
TEST_F(StatusDispatchTest, NotifierOnlyForProductType3WithGateAndCallback) {
    send(1, 120, kStatusByte30Is3, ZelvixWren2);
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(state.cameraStatus().data[30], 0x03) << "the cache is filled for every product";

    DeviceState closed;
    bool called = false;
    closed.setEventCallback([&](void*, int, const void*) { called = true; }, nullptr);
    dispatchUnsolicited(DispatchTarget{closed, ZelvixKiteAir, "x", {}}, 1, 120, kStatusByte30Is3.data(),
                        kStatusByte30Is3.size());
    EXPECT_FALSE(called);
    EXPECT_EQ(closed.cameraStatus().data[30], 0x03);

    DeviceState silent; // gate open, no callback: nothing to call, nothing breaks
    silent.setGate(true);
    dispatchUnsolicited(DispatchTarget{silent, ZelvixKiteAir, "x", {}}, 1, 120, kStatusByte30Is3.data(),
                        kStatusByte30Is3.size());
    EXPECT_EQ(silent.cameraStatus().data[0], 60);
}

// Extended-status codes follow the block codes: 1 from the switch bit, then 14 from mode 4.
TEST_F(StatusDispatchTest, ExtendedStatusChangesFollowTheBlockChanges) {
    // tracking (0x1A) > mode (0x30) = 4, and system > switches > s1 = 1
    const Bytes bytes = {0x12, 0x04, 0x0A, 0x02, 0x08, 0x01, 0x1A, 0x02, 0x30, 0x04};
    send(1, 120, bytes);
    EXPECT_EQ(codes(), (std::vector<int>{1, 14}));
}

// A payload cut off mid-field fails to decode for ids 120, 13 and 39; each logs a parse failure
// and leaves the cached block, its time stamp, the live-stream status and the notice list as they
// were.
TEST_F(StatusDispatchTest, MalformedProtocolBuffersChangeNothing) {
    // Fills the cache and the live-stream state first, so "unchanged" can be told apart from
    // "still empty".
    send(1, 120, kStatusByte30Is3);
    send(1, 39, {0x10, 0x14});
    notices.clear();
    const CameraStatus cached = state.cameraStatus();
    const int64_t stamp = state.cameraUpdateTimeNs();
    const Bytes broken = {0x12, 0x06, 0x0A, 0x04, 0x08};
    for (int id : {120, 13, 39}) {
        log.clear();
        send(1, id, broken);
        EXPECT_TRUE(log.contains("parse message failed", 100)) << id;
    }
    EXPECT_EQ(std::memcmp(state.cameraStatus().data, cached.data, sizeof cached.data), 0);
    EXPECT_EQ(state.cameraUpdateTimeNs(), stamp);
    EXPECT_EQ(state.liveStreamStatus(), 0);
    EXPECT_TRUE(notices.empty());
}

// The new-file notice of id 13 is not gated: it fires with the gate closed and carries a record
// built from the message, with flag1 false because its field is absent.
TEST_F(StatusDispatchTest, NewFileIsDeliveredWithTheGateClosed) {
    state.setGate(false);
    DevNewFileInfo seen;
    onNotice = [&](int, const void* data) { seen = *static_cast<const DevNewFileInfo*>(data); };
    // value (0x18) = 7, flag2 (0x28) = 1, file_name (0x32) "v.mp4"
    send(1, 13, {0x18, 0x07, 0x28, 0x01, 0x32, 0x05, 'v', '.', 'm', 'p', '4'});
    EXPECT_EQ(codes(), std::vector<int>{2006});
    EXPECT_EQ(seen.fileName, "v.mp4");
    EXPECT_EQ(seen.value, 7u);
    EXPECT_FALSE(seen.flag1);
    EXPECT_TRUE(seen.flag2);
    EXPECT_TRUE(log.contains("camera new file generated: v.mp4", 400));
}

// Id 39 maps the stream code to byte 17 by range, and the rows sit on each boundary: 1 and 8 give
// 3, 17 and 26 give 2, 33 and 42 give 1, while 0, 9, 27 and 43 give 0. Status and text are kept
// apart from byte 17. A later status message keeps byte 17 from the last stream report instead of
// packing its own.
TEST_F(StatusDispatchTest, LiveStreamReportSetsByte17) {
    struct Case {
        uint8_t code;
        uint8_t streamClass;
    } cases[] = {{0, 0}, {1, 3}, {8, 3}, {9, 0}, {17, 2}, {26, 2}, {27, 0}, {33, 1}, {42, 1}, {43, 0}};
    for (const auto& c : cases) {
        // status (0x08) = 5, code (0x10), text (0x1A) "s"
        send(1, 39, {0x08, 0x05, 0x10, c.code, 0x1A, 0x01, 's'});
        EXPECT_EQ(state.cameraStatus().data[17], c.streamClass) << int(c.code);
    }
    EXPECT_EQ(state.liveStreamStatus(), 5);
    EXPECT_EQ(state.liveStreamText(), "s");
    send(1, 120, kStatusByte30Is3);
    EXPECT_EQ(state.cameraStatus().data[17], 0) << "code 43 last";
    send(1, 39, {0x10, 0x02});
    send(1, 120, kStatusByte30Is3);
    EXPECT_EQ(state.cameraStatus().data[17], 3) << "a status message keeps the stream class";
}

// Set 3 id 16 is a fixed-layout block whose byte 0 is the mode; byte 40 of the cached block gets
// its class (1, 3, 4, 10 and 30 give 1 to 5, others 0). The loop ends on mode 0, so the cached AI
// status shows mode 0, the flags from the payload, a zoom of 25 read at offset 7 as 2.5, and the
// value from byte 11.
TEST_F(StatusDispatchTest, AiStatusSetsByte40AndTheCache) {
    struct Case {
        uint8_t mode;
        uint8_t modeClass;
    } cases[] = {{1, 1}, {3, 2}, {4, 3}, {10, 4}, {30, 5}, {2, 0}, {0, 0}};
    for (const auto& c : cases) {
        // mode, -, -, flag0, flag1, flag2, flag4, zoom 25 (u16 at 7: 2.5), flag3, -, small value
        send(3, 16, {c.mode, 0, 0, 1, 0, 1, 0, 25, 0, 1, 0, 0x42});
        EXPECT_EQ(state.cameraStatus().data[40], c.modeClass) << int(c.mode);
    }
    const AiStatus ai = state.aiStatus();
    EXPECT_EQ(ai.aiModeType, 0);
    EXPECT_TRUE(ai.flag0);
    EXPECT_FALSE(ai.flag1);
    EXPECT_TRUE(ai.flag2);
    EXPECT_TRUE(ai.flag3);
    EXPECT_FALSE(ai.flag4);
    EXPECT_FLOAT_EQ(ai.zoomRatio, 2.5f);
    EXPECT_EQ(ai.smallValue, 0x42);
    send(3, 16, {10, 0, 0});
    EXPECT_EQ(state.cameraStatus().data[40], 0) << "too short: ignored";
}

// Set 3 id 2 needs 36 bytes, nine little-endian 32-bit values: the first becomes value and the
// other eight fill values. A 35-byte block is ignored, so value keeps 100 rather than taking 7.
TEST_F(StatusDispatchTest, AiReportKeepsNineValues) {
    Bytes payload(36);
    for (uint32_t i = 0; i < 9; ++i)
        putLe32(payload.data() + 4 * i, 100 + i);
    send(3, 2, payload);
    const AiReport report = state.aiReport();
    EXPECT_EQ(report.value, 100u);
    EXPECT_EQ(report.values[0], 101u);
    EXPECT_EQ(report.values[7], 108u);
    EXPECT_GT(report.updateTimeNs, 0);
    payload.resize(35);
    payload[0] = 7;
    send(3, 2, payload);
    EXPECT_EQ(state.aiReport().value, 100u);
}

// Id 11 decodes a 92-byte access-point block at fixed offsets: state at 1, texts at 2, 28 and 60,
// a signed word at 18, another word at 22 and a 16-bit value at 26. The middle text fills 28 to 58
// without a terminator and must stop there rather than take the 'X' at 59. The notice is gated,
// and a 91-byte block is logged as a parse failure without a notice.
TEST_F(StatusDispatchTest, AccessPointStatus) {
    Bytes block(92, 0);
    block[1] = 3;
    std::memcpy(block.data() + 2, "hello", 5);
    putLe32(block.data() + 18, static_cast<uint32_t>(-2));
    putLe32(block.data() + 22, 70000);
    putLe16(block.data() + 26, 0xBEEF);
    std::memset(block.data() + 28, 'n', 31); // fills 28..58: the text ends at the range
    block[59] = 'X';
    std::memcpy(block.data() + 60, "third", 5);
    WifiInfo seen;
    onNotice = [&](int, const void* data) { seen = *static_cast<const WifiInfo*>(data); };
    send(1, 11, block);
    EXPECT_EQ(codes(), std::vector<int>{2007});
    EXPECT_TRUE(log.contains("ap status notify: hello", 400));
    EXPECT_EQ(seen.apState, 3);
    EXPECT_EQ(seen.apText1, "hello");
    EXPECT_EQ(seen.apWord1, -2);
    EXPECT_EQ(seen.apWord2, 70000);
    EXPECT_EQ(seen.apShort, 0xBEEF);
    EXPECT_EQ(seen.apText2, std::string(31, 'n'));
    EXPECT_EQ(seen.apText3, "third");

    notices.clear();
    state.setGate(false);
    send(1, 11, block);
    EXPECT_TRUE(notices.empty());
    state.setGate(true);
    block.resize(91);
    EXPECT_FALSE(log.contains("parse message failed", 100));
    send(1, 11, block);
    EXPECT_TRUE(notices.empty()) << "a short block is not decoded";
    EXPECT_TRUE(log.contains("parse message failed", 100)) << "nor dropped without a word";
}

// Pairs with no handler, including a known id under another set, neither notify nor touch the
// cache, so byte 0 stays 0 instead of the 60 a status message would write.
TEST_F(StatusDispatchTest, UnknownPairsAreIgnored) {
    send(1, 12, coded(8));
    send(2, 120, kStatusByte30Is3);
    send(6, 2, {});
    send(-1, -1, kStatusByte30Is3);
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(state.cameraStatus().data[0], 0);
}

// handleEventQueryAnswer reads a block whose byte 0 acts as a length, byte 2 gives the kind (0
// error, 1 warning, 2 event) and bytes 3 to 6 the code, and raises the same codes as the
// unsolicited messages. Result 10 reaches the 4-byte value of event 5 and 9 falls one byte short;
// 5 is logged as too short, an unknown kind is logged, and 253 and 254 end with neither a log line
// nor a notice.
TEST_F(StatusDispatchTest, EventQueryAnswers) {
    auto answer = [](uint8_t result, uint8_t kind, uint32_t code, Bytes data) {
        // The block is padded to at least 64 bytes, so the first byte, not the buffer size,
        // decides how much is read.
        Bytes block = {result, 0, kind, 0, 0, 0, 0};
        putLe32(block.data() + 3, code);
        block.insert(block.end(), data.begin(), data.end());
        block.resize(std::max<size_t>(block.size(), 64));
        return block;
    };
    struct Case {
        const char* what;
        Bytes block;
        std::vector<int> codes;
        const char* logLine;
    } cases[] = {
        {"warning 8", answer(8, 1, 8, {0xAA, 0xBB}), {1009}, "camera warn: 8"},
        {"error 4", answer(7, 0, 4, {0}), {9}, "camera error: 4"},
        {"event 5 with 1", answer(10, 2, 5, {1, 0, 0, 0}), {1000}, "camera event: 5"},
        {"event 5 cut off before its value", answer(9, 2, 5, {1, 0, 0, 0}), {}, "camera event: 5"},
        {"event 14", answer(6, 2, 14, {}), {2008}, "camera event: 14"},
        {"five bytes", answer(5, 2, 14, {}), {}, "event error len = 5"},
        {"unknown kind", answer(6, 7, 14, {}), {}, "unknown evnet type 7"},
        {"time-out", answer(253, 2, 14, {}), {}, nullptr},
        {"camera error", answer(254, 2, 14, {}), {}, nullptr},
    };
    for (const auto& c : cases) {
        notices.clear();
        log.clear();
        handleEventQueryAnswer(state, c.block.data());
        EXPECT_EQ(codes(), c.codes) << c.what;
        if (c.logLine)
            EXPECT_TRUE(log.contains(c.logLine)) << c.what;
        else
            EXPECT_TRUE(log.lines().empty()) << c.what;
    }
}

TEST_F(StatusDispatchTest, DecodedMessagesAreTranslatedFromWireNumbers) {
    // Builds a one-way message as the link would deliver it: the first payload byte holds the
    // payload length and len counts 13 bytes on top of the payload, so onUnsolicitedMessage must
    // translate the wire set and id by protocol version before dispatch.
    auto decoded = [](uint32_t protoVer, uint8_t wireSet, uint16_t wireId, const Bytes& payload) {
        DevMsg msg;
        msg.protoVer = protoVer;
        msg.frameType = kFrameOneWay;
        msg.cmdSet = wireSet;
        msg.cmdId = wireId;
        msg.len = static_cast<uint16_t>(13 + payload.size());
        msg.payload[0] = static_cast<uint8_t>(payload.size());
        std::copy(payload.begin(), payload.end(), msg.payload + 1);
        return msg;
    };
    // V3: wire set 2 id 114 is the camera warning (logical 1, 122).
    onUnsolicitedMessage(target(), decoded(3, 2, 114, coded(8)));
    EXPECT_EQ(codes(), std::vector<int>{1009});
    // V3: wire set 4 id 238 is logical set 3 id 84, position changed.
    onUnsolicitedMessage(target(), decoded(3, 4, 238, {}));
    EXPECT_TRUE(state.posChanged);
    // V3: wire set 1 ids 33 and 35 are the disconnect notice and the heartbeat reply (logical set 6).
    onUnsolicitedMessage(target(), decoded(3, 1, 33, {}));
    EXPECT_EQ(ticks, 10000);
    onUnsolicitedMessage(target(), decoded(3, 1, 35, {}));
    EXPECT_EQ(ticks, 0);
    // V2 has no wire id for the warning: the message is ignored.
    notices.clear();
    // Protocol version 0 has no mapping for this wire pair, so the same bytes that gave 1009 above
    // raise nothing.
    onUnsolicitedMessage(target(), decoded(0, 1, 114, coded(8)));
    EXPECT_TRUE(notices.empty());
}
