/*
 * Checks the shared request paths that the operation wrappers use, against a FakeTarget that
 * records each request in sent along with how it was dispatched. The fake answers getters from a
 * queue of replies and returns engineResult or xuResult as each test sets them. Setters are
 * expected to go out one-way and to turn an engine failure into -1 with a log line naming the
 * operation. Getters read the answer, or log the result byte as a signed value. Callback getters
 * either answer from a cached value without sending, or hand a parser and the callback to the
 * engine; extension-unit setters write a block to a unit and log the outcome.
 */
#include "korvel/commands/call_paths.h"

#include <gtest/gtest.h>

#include "support/callback_probe.h"
#include "support/fake_target.h"
#include "support/log_capture.h"

namespace korvel {
namespace {

using test::CallbackProbe;
using test::FakeTarget;
using test::LogCapture;

// A camera row puts command set 1 and receiver 1 on the request, and the payload passes through
// byte for byte. The setter is queued asynchronously with no acknowledgement wanted.
TEST(ProtocolSetter, QueuesOneWayAndFailsWithTheOperationsOwnText) {
    FakeTarget target;
    LogCapture log;
    ASSERT_EQ(protocolSet(target, cameraRow("cameraSetImageBrightnessR", 79), {1, 2}), 0);
    ASSERT_EQ(target.sent.size(), 1u);
    EXPECT_EQ(target.sent[0].how, "async");
    EXPECT_FALSE(target.sent[0].needAck);
    EXPECT_EQ(target.sent[0].request.row.cmdSet, 1);
    EXPECT_EQ(target.sent[0].request.row.cmdId, 79);
    EXPECT_EQ(target.sent[0].request.row.receiver, 1);
    EXPECT_EQ(target.sent[0].request.payload, (std::vector<uint8_t>{1, 2}));

    // A failing engine result is logged with the row's name and the engine's own value, -5, but
    // the setter itself returns -1.
    target.engineResult = -5;
    EXPECT_EQ(protocolSet(target, systemRow("sysMgSetWifiModeR", 0)), -1);
    EXPECT_TRUE(log.contains("error occurred in sysMgSetWifiModeR, ret_val = -5", 100));
    EXPECT_EQ(target.sent[1].request.row.cmdSet, 13);
    EXPECT_EQ(target.sent[1].request.row.receiver, 20);
}

// While the loop is paused, the request bypasses the queue and is written directly. Once it runs
// again the same call is queued, and the trailing true asks for an acknowledgement.
TEST(ProtocolSetter, WrittenDirectlyWhileTheLoopIsPaused) {
    FakeTarget target;
    target.paused = true;
    ASSERT_EQ(protocolSetOrDirect(target, CommandRequest{deviceRow("reqDevUpgradeR", 3), {}}), 0);
    target.paused = false;
    ASSERT_EQ(protocolSetOrDirect(target, CommandRequest{deviceRow("reqDevUpgradeR", 3), {}}, true), 0);
    EXPECT_EQ(target.sent[0].how, "direct");
    EXPECT_EQ(target.sent[1].how, "async");
    EXPECT_TRUE(target.sent[1].needAck);
}

TEST(ProtocolGetter, ReadsTheAnswerOrLogsTheResultAsSigned) {
    FakeTarget target;
    LogCapture log;
    // Each reply is the result byte followed by the answer bytes; here 4 matches the answer
    // length, and i32(0) reads the little-endian 0x2A as 42.
    target.replies.push_back({4, {0x2A, 0, 0, 0}});
    int value = 0;
    ASSERT_EQ(protocolGet(target, cameraRow("cameraGetMirrorFlipR", 40),
                          [&](const Answer& a) {
                              EXPECT_EQ(a.length(), 4);
                              value = a.i32(0);
                          }),
              0);
    EXPECT_EQ(value, 42);
    EXPECT_EQ(target.sent[0].how, "sync");

    // Each of these result bytes is a failure. It is logged as its int8_t value (253 as -3, 254 as
    // -2, 250 as -6, 251 as -5), the reader lambda does not run, and the getter returns -1.
    for (uint8_t failure : {253, 254, 250, 251}) {
        bool read = false;
        target.replies.push_back({failure, {}});
        EXPECT_EQ(
            protocolGet(target, cameraRow("cameraGetMirrorFlipR", 40), [&](const Answer&) { read = true; }),
            -1);
        EXPECT_FALSE(read);
        EXPECT_TRUE(log.contains("error occurred in cameraGetMirrorFlipR, ret_val = " +
                                 std::to_string(static_cast<int8_t>(failure))));
    }
}

// Record for the callback getter tests, holding the two 32-bit values that parsePair fills.
struct Pair {
    int32_t a = 0;
    int32_t b = 0;
};
// Reads little-endian 32-bit values at offsets 0 and 4. The length argument is ignored, so whoever
// calls it must supply at least 8 bytes.
void parsePair(const uint8_t* payload, uint8_t, Pair& out) {
    out.a = static_cast<int32_t>(getLe32(payload));
    out.b = static_cast<int32_t>(getLe32(payload + 4));
}

// On both the network and MTP links, and for methods 0 and 2, a row with a cached value copies the
// cache into out and sends nothing. The callback wrapper is destroyed uncalled, and a null out
// fails with -1 but still destroys it.
TEST(CallbackGetter, CachedSynchronousReadsSendNothingAndDropTheCallbackUncalled) {
    for (int mode : {kModeNet, kModeMtp}) {
        for (int method : {0, 2}) {
            FakeTarget target;
            target.mode = mode;
            const Pair cached{5, 6};
            // The row fields in order are the operation row, the request payload, the parser, a
            // pointer to the cached value, and a hook run with each parsed value.
            CallbackGetRow<Pair> row{cameraRow("cameraGetFaceFocusR", 4), {}, parsePair, &cached, {}};
            CallbackProbe probe;
            Pair out;
            ASSERT_EQ(callbackGet(target, row, &out, probe.make(), nullptr, method), 0);
            EXPECT_EQ(out.a, 5);
            EXPECT_EQ(out.b, 6);
            EXPECT_TRUE(target.sent.empty());
            EXPECT_TRUE(probe.destroyed());
            EXPECT_EQ(*probe.calls, 0);
            EXPECT_EQ(callbackGet(target, row, static_cast<Pair*>(nullptr), probe.make(), nullptr, method),
                      -1);
            EXPECT_TRUE(probe.destroyed());
        }
    }
}

TEST(CallbackGetter, SynchronousReadParsesZeroesOnFailureAndNeverCallsBack) {
    FakeTarget target;
    LogCapture log;
    CallbackProbe probe;
    std::vector<Pair> seen;
    CallbackGetRow<Pair> row{
        aiRow("aiGetAiStatusR", 15), {7}, parsePair, nullptr, [&](const Pair& p) { seen.push_back(p); }};
    // The 8-byte answer parses to {1, 2}, overwriting the {9, 9} already in out, and runs the
    // row's hook once. The row's {7} goes out as the request payload.
    target.replies.push_back({8, {1, 0, 0, 0, 2, 0, 0, 0}});
    Pair out{9, 9};
    ASSERT_EQ(callbackGet(target, row, &out, probe.make(), nullptr, GetMethodSync), 0);
    EXPECT_EQ(out.a, 1);
    EXPECT_EQ(out.b, 2);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(target.sent[0].request.payload, std::vector<uint8_t>{7});

    // No reply is queued now, so the request fails with -3. The test expects out to be zeroed
    // rather than left at {9, 9}, and the hook not to run again.
    out = {9, 9};
    EXPECT_EQ(callbackGet(target, row, &out, probe.make(), nullptr, GetMethodSync), -1);
    EXPECT_EQ(out.a, 0);
    EXPECT_EQ(out.b, 0);
    EXPECT_TRUE(log.contains("error occurred in aiGetAiStatusR, ret_val = -3", 100));
    EXPECT_EQ(seen.size(), 1u);

    // A null out is refused before anything is sent, and the callback is dropped without being
    // called.
    const size_t before = target.sent.size();
    EXPECT_EQ(callbackGet(target, row, static_cast<Pair*>(nullptr), probe.make(), nullptr, GetMethodSync),
              -1);
    EXPECT_EQ(target.sent.size(), before);
    EXPECT_TRUE(probe.destroyed());
    EXPECT_EQ(*probe.calls, 0);
}

TEST(CallbackGetter, AsynchronousReadHandsTheCallbackAndAParserToTheEngine) {
    FakeTarget target;
    target.mode = kModeNet;
    const Pair cached{5, 6};
    CallbackGetRow<Pair> row{cameraRow("cameraGetFaceFocusR", 4), {}, parsePair, &cached, {}};
    CallbackProbe probe;
    target.engineResult = 0;
    // The asynchronous method sends a request even though the row has a cached value. The engine
    // keeps the callback alive, so the probe is not yet destroyed.
    ASSERT_EQ(callbackGet(target, row, static_cast<Pair*>(nullptr), probe.make(), nullptr, GetMethodAsync),
              0);
    ASSERT_EQ(target.sent.size(), 1u);
    EXPECT_EQ(target.sent[0].how, "callback");
    EXPECT_FALSE(probe.destroyed());
    // The engine is given the record size, the 8 bytes of Pair, and keeps the parser so it can
    // place the parsed record after its result byte.
    ASSERT_EQ(target.heldRecordSize, sizeof(Pair));
    // The parser writes to the unaligned bytes behind the result byte.
    const uint8_t payload[8] = {3, 0, 0, 0, 4, 0, 0, 0};
    uint8_t block[1 + sizeof(Pair)] = {8};
    target.heldParse(payload, block + 1, 8);
    Pair parsed;
    // memcpy copies the record out of the unaligned bytes instead of casting the pointer.
    std::memcpy(&parsed, block + 1, sizeof parsed);
    EXPECT_EQ(parsed.a, 3);
    EXPECT_EQ(parsed.b, 4);

    // The asynchronous path returns the engine's own failure value, -6, where the synchronous
    // paths return -1.
    target.engineResult = -6;
    EXPECT_EQ(callbackGet(target, row, static_cast<Pair*>(nullptr), probe.make(), nullptr, GetMethodAsync),
              -6);
}

TEST(ExtensionUnitSetter, BlockLayoutAndTexts) {
    FakeTarget target;
    LogCapture log;
    // This form takes a selector, 0x14, and data bytes, and writes to unit 6. The log prints the
    // selector in decimal as 20.
    ASSERT_EQ(extensionUnitSet(target, "cameraSetImageFlipHorizonU", 0x14, {1}), 0);
    ASSERT_EQ(target.xuWrites.size(), 1u);
    EXPECT_EQ(target.xuWrites[0].first, 6);
    platform::XuBlock expected{};
    expected[0] = 0x14;
    expected[1] = 1;
    expected[2] = 1;
    EXPECT_EQ(target.xuWrites[0].second, expected);
    EXPECT_TRUE(log.contains("cameraSetImageFlipHorizonU 20 successfully", 400));

    target.xuResult = -1;
    // This form takes a block already built by xuBlock and an explicit unit, 7. The failure line
    // shows that block's selector, 0.
    EXPECT_EQ(extensionUnitSet(target, "cameraAddGimbalPresetU", xuBlock(0, {3, 4}), 7), -1);
    EXPECT_EQ(target.xuWrites[1].first, 7);
    EXPECT_TRUE(log.contains("cameraAddGimbalPresetU 0 failed", 100));
}

} // namespace
} // namespace korvel
