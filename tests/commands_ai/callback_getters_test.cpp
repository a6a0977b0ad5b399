// Every getter that takes a callback and a GetMethod: the request it sends, by link, product and protocol
// version, and the record its parse function makes of a hand-worked answer, both synchronously and through
// the parser it hands the engine for an asynchronous read.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "support/fake_target.h"
#include "wire_bytes.h"

namespace korvel {
namespace {

using namespace test;
using Callback = CommandTarget::UserCallback;

// One row of the tables below. The name's first word must equal the row name the getter sends,
// because expectRequest and the failure test cut it at the first space. The link fields are copied
// into the fake target before each run, and cmdSet is checked both as the command set and as the
// receiver.
struct CallbackCase {
    std::string name;
    int mode, product, version;
    uint8_t cmdSet;
    uint16_t cmdId;
    // Exact payload the getter must send. Empty means the request has no payload.
    Bytes request;
    // Bytes the fake replies with in synchronous mode, and the bytes handed to the held parser in
    // asynchronous mode. The length is cast to uint8_t in both places, so an answer must stay
    // under 256 bytes.
    Bytes answer;
    // Filled with sizeof(Record). The asynchronous test compares it with the record size the
    // getter hands the engine.
    size_t recordSize;
    // Calls the getter; in synchronous mode checks the record on success.
    std::function<int(Groups&, GetMethod)> run;
    // Runs the engine's parser on the answer and checks the record it writes.
    std::function<void(const CommandTarget::ParseCallback&, const Bytes&)> checkParser;
};

// Defaults are USB, product 3, protocol version 3, though every case below spells out all three
// values.
struct Link {
    int mode = kModeUsb, product = 3, version = 3;
};

// Binds one typed getter call and one typed check into the two type-erased functions, so a single
// table can mix AiStatus, PresetPosInfo, DevDataArray and the other record types.
template <class Record>
CallbackCase make(std::string name, Link link, uint8_t cmdSet, uint16_t cmdId, Bytes request, Bytes answer,
                  std::function<int(Groups&, Record*, Callback, GetMethod)> call,
                  std::function<void(const Record&)> check) {
    // run and checkParser start empty and are filled below, because their lambdas need the
    // template's Record type.
    CallbackCase c{name,  link.mode,          link.product,      link.version,   cmdSet,
                   cmdId, std::move(request), std::move(answer), sizeof(Record), {},
                   {}};
    // Each run builds a fresh zeroed record. A check therefore never sees values left from an
    // earlier run, and fields a form does not carry read as zero. The user callback is a no-op
    // because these tests look only at the request and the record.
    c.run = [call, check](Groups& g, GetMethod method) {
        Record record{};
        const int rc = call(
            g, &record, [](void*, const void*) {}, method);
        // Asynchronous calls have had no answer yet, so there is nothing to check. A nonzero
        // result skips the check, so the failure test sees only the -1 comparison. GetMethod(2) is
        // not the asynchronous value, so its record is checked too.
        if (method != GetMethodAsync && rc == 0) check(record);
        return rc;
    };
    // Feeds the answer to the parser the getter handed the engine and checks what it writes, with
    // no reply or send involved.
    c.checkParser = [check](const CommandTarget::ParseCallback& parse, const Bytes& answer) {
        // One spare leading byte makes the parser write to block + 1, an address that need not
        // suit Record's alignment. The block is zeroed, so fields the parser skips read as zero.
        uint8_t block[1 + sizeof(Record)] = {};
        parse(answer.data(), block + 1, static_cast<uint8_t>(answer.size()));
        Record record;
        // memcpy copies the record out without reading Record through a possibly misaligned
        // pointer.
        std::memcpy(&record, block + 1, sizeof record);
        check(record);
    };
    return c;
}

// Compares the id exactly and the five positions with gtest's float tolerance. Box, name and the
// other fields are left to the caller.
void expectPreset(const PresetPosInfo& p, int id, float pos1, float pos2, float pos3, float pos4,
                  float pos5) {
    EXPECT_EQ(p.id, id);
    EXPECT_FLOAT_EQ(p.pos1, pos1);
    EXPECT_FLOAT_EQ(p.pos2, pos2);
    EXPECT_FLOAT_EQ(p.pos3, pos3);
    EXPECT_FLOAT_EQ(p.pos4, pos4);
    EXPECT_FLOAT_EQ(p.pos5, pos5);
}

// Answers, worked out by hand.
// Float form: id 4, pos3 0.5, pos2 2.0, pos1 1.0, pos4 -1.0, pos5 0.25.
const Bytes kFloatAnswer = cat({{4, 0, 0, 0}, kF05, kF2, kF1, kFMinus1, kF025});
// Compact form: id 7; pos3 300, pos2 -150, pos1 50, pos4 25 hundredths; box left 100, top 200, right 300,
// bottom 600.
const Bytes kCompactAnswer = {7,    0, 0,    0,    0x2C, 0x01, 0x6A, 0xFF, 0x32, 0x00, 0x19, 0x00,
                              0x64, 0, 0xC8, 0x00, 0x2C, 0x01, 0x58, 0x02, 0,    0,    0,    0};
// Network form: id 9, pos3 1.0, pos2 2.0, pos1 0.5, pos4 3.0, box 0.25 0.5 1.0, pos5 -1.0, name "abc".
const Bytes kNetworkAnswer =
    cat({{9, 0, 0, 0, 0}, kF1, kF2, kF05, kF3, kF025, kF05, kF1, kFMinus1, {'Y', 'W', 'J', 'j', 0}});

// The float form sends pos3, pos2, pos1 in that order, so pos1 comes from the third float. It
// carries no name and no framing, so nameLen and boxSize stay at the zeroed record's 0.
void checkFloatAnswer(const PresetPosInfo& p) {
    expectPreset(p, 4, 1.0f, 2.0f, 0.5f, -1.0f, 0.25f);
    EXPECT_EQ(p.nameLen, 0);
    EXPECT_EQ(p.boxSize, 0.0f);
}
// Compact hundredths traced: 0x012C is 300, giving pos3 3.0. 0xFF6A is -150, giving pos2 -1.5.
// 0x32 is 50, giving pos1 0.5, and 0x19 is 25, giving pos4 0.25. pos5 is not in this form and
// stays 0.
void checkCompactAnswer(const PresetPosInfo& p) {
    expectPreset(p, 7, 0.5f, -1.5f, 3.0f, 0.25f, 0.0f);
    EXPECT_FLOAT_EQ(p.box1, 1.0f);
    EXPECT_FLOAT_EQ(p.box2, 2.0f);
    EXPECT_FLOAT_EQ(p.boxSize, 3.0f);
}
// Exact comparisons suit these values because quarters, halves and whole numbers are represented
// exactly. The name bytes in the answer must come out as the three-byte "abc" with nameLen 3.
void checkNetworkAnswer(const PresetPosInfo& p) {
    expectPreset(p, 9, 0.5f, 2.0f, 1.0f, 3.0f, -1.0f);
    EXPECT_EQ(p.box1, 0.25f);
    EXPECT_EQ(p.box2, 0.5f);
    EXPECT_EQ(p.boxSize, 1.0f);
    EXPECT_EQ(p.nameLen, 3);
    EXPECT_STREQ(p.name, "abc");
}

// AI status answer: mode type 5 at 0, 6 at 2, flags at 3..6 = 1 0 1 1, u16 25 at 7, 3 at 9, 8 at 10, 4 at 11;
// protocol version 0 reads bytes 30..38 instead.
const Bytes kAiStatusAnswer = [] {
    // The first twelve bytes serve protocol versions above 0.
    Bytes b = {5, 0, 6, 1, 0, 1, 1, 25, 0, 3, 8, 4};
    // Zero padding up to 39 bytes makes room for the version-0 layout at bytes 30..38.
    b.resize(39, 0);
    // Version-0 fields. The comma operator chains the five assignments in one statement.
    b[30] = 1, b[31] = 0, b[32] = 7, b[37] = 9, b[38] = 4;
    // Puts the 1.5 float at bytes 33..36, which the version-0 case expects as zoomRatio.
    std::copy(kF15.begin(), kF15.end(), b.begin() + 33);
    return b;
}();

// Wraps the three attitude floats in a struct so make<> can take sizeof and memcpy a whole record.
// The getter itself receives the bare array r->v.
struct Floats3 {
    float v[3];
};

// Built once on first use and shared by all three tests. Each case gets its own FakeTarget, so the
// order of cases does not matter.
const std::vector<CallbackCase>& cases() {
    using G = Groups;
    static const std::vector<CallbackCase> all = {
        make<AiStatus>(
            "aiGetAiStatusR other products", {kModeUsb, 3, 3}, 3, 15, {}, kAiStatusAnswer,
            [](G& g, AiStatus* r, Callback cb, GetMethod m) {
                return g.ai.aiGetAiStatusR(r, cb, nullptr, m);
            },
            [](const AiStatus& s) {
                EXPECT_EQ(s.aiModeType, 5);
                EXPECT_TRUE(s.flag0 && !s.flag1 && s.flag2 && s.flag3 && s.flag4);
                EXPECT_FLOAT_EQ(s.zoomRatio, 0.25f);
                EXPECT_EQ(s.smallValue, 4);
                EXPECT_EQ(s.value4, 2);
                EXPECT_EQ(s.value6, 8);
                EXPECT_EQ(s.value1 + s.value2 + s.value5, 0);
            }),
        make<AiStatus>(
            "aiGetAiStatusR product 2", {kModeUsb, 2, 3}, 3, 15, {}, kAiStatusAnswer,
            [](G& g, AiStatus* r, Callback cb, GetMethod m) {
                return g.ai.aiGetAiStatusR(r, cb, nullptr, m);
            },
            [](const AiStatus& s) {
                // The same bytes read for product 2 give a different record: mode type 0, flag3
                // false and zoomRatio 2.5 instead of 0.25.
                EXPECT_EQ(s.aiModeType, 0);
                EXPECT_TRUE(s.flag0 && !s.flag1 && s.flag2 && !s.flag3 && s.flag4);
                EXPECT_FLOAT_EQ(s.zoomRatio, 2.5f);
                EXPECT_EQ(s.smallValue, 4);
                EXPECT_EQ(s.value1, 3);
                EXPECT_EQ(s.value4, 6);
                EXPECT_EQ(s.value5, 8);
                EXPECT_EQ(s.value2 + s.value6, 0);
            }),
        make<AiStatus>(
            "aiGetAiStatusR version 0", {kModeUsb, 3, 0}, 3, 15, {}, kAiStatusAnswer,
            [](G& g, AiStatus* r, Callback cb, GetMethod m) {
                return g.ai.aiGetAiStatusR(r, cb, nullptr, m);
            },
            [](const AiStatus& s) {
                // Version 0 ignores the first twelve bytes. Only flag0 is set, and value1 and
                // value2 come from bytes 32 and 37.
                EXPECT_TRUE(s.flag0 && !s.flag1 && !s.flag2 && !s.flag3 && !s.flag4);
                EXPECT_EQ(s.zoomRatio, 1.5f);
                EXPECT_EQ(s.smallValue, 4);
                EXPECT_EQ(s.value1, 7);
                EXPECT_EQ(s.value2, 9);
                EXPECT_EQ(s.aiModeType + s.value4 + s.value5 + s.value6, 0);
            }),
        // Nine i16 tenths: 10, -20, 0, 15, 25, -35, 0, 0, 90.
        make<AiGimbalStateInfo>(
            "aiGetGimbalStateR", {kModeUsb, 3, 3}, 3, 7, {},
            {10, 0, 0xEC, 0xFF, 0, 0, 15, 0, 25, 0, 0xDD, 0xFF, 0, 0, 0, 0, 90, 0},
            [](G& g, AiGimbalStateInfo* r, Callback cb, GetMethod m) {
                return g.ai.aiGetGimbalStateR(r, cb, nullptr, m);
            },
            [](const AiGimbalStateInfo& s) {
                // Traced from the bytes: 0xFFEC is -20 tenths, giving -2.0, and 0xFFDD is -35,
                // giving -3.5.
                const float expected[9] = {1.0f, -2.0f, 0, 1.5f, 2.5f, -3.5f, 0, 0, 9.0f};
                for (int i = 0; i < 9; ++i)
                    EXPECT_FLOAT_EQ(s.values[i], expected[i]) << i;
            }),
        make<PresetPosInfo>(
            "aiGetGimbalBootPosR version 0", {kModeNet, 3, 0}, 3, 4, {}, cat({kF3, kF1, kF2, kF05, kFMinus1}),
            [](G& g, PresetPosInfo* r, Callback cb, GetMethod m) {
                // The version-0 answer has no id field, so id stays 0. Of the five floats, the
                // first lands in none of the checked fields, and the remaining four become pos1
                // 1.0, pos2 2.0, pos3 0.5 and pos4 -1.0.
                return g.ai.aiGetGimbalBootPosR(r, cb, nullptr, m);
            },
            [](const PresetPosInfo& p) { expectPreset(p, 0, 1.0f, 2.0f, 0.5f, -1.0f, 0.0f); }),
        make<PresetPosInfo>(
            "aiGetGimbalBootPosR product 2", {kModeNet, 2, 3}, 3, 4, {}, kFloatAnswer,
            [](G& g, PresetPosInfo* r, Callback cb, GetMethod m) {
                // On the network link, product 2 gets the float form, while product 3 (two cases
                // down) gets the network form. The form depends on the product as well as the
                // link.
                return g.ai.aiGetGimbalBootPosR(r, cb, nullptr, m);
            },
            checkFloatAnswer),
        make<PresetPosInfo>(
            "aiGetGimbalBootPosR MTP", {kModeMtp, 3, 3}, 3, 4, {}, kCompactAnswer,
            [](G& g, PresetPosInfo* r, Callback cb, GetMethod m) {
                return g.ai.aiGetGimbalBootPosR(r, cb, nullptr, m);
            },
            checkCompactAnswer),
        make<PresetPosInfo>(
            "aiGetGimbalBootPosR network", {kModeNet, 3, 3}, 3, 4, {}, kNetworkAnswer,
            [](G& g, PresetPosInfo* r, Callback cb, GetMethod m) {
                return g.ai.aiGetGimbalBootPosR(r, cb, nullptr, m);
            },
            checkNetworkAnswer),
        // Ten bytes hold two i32 ids (and two bytes of a third).
        make<DevDataArray>(
            "aiGetZonePresetListR", {kModeNet, 3, 3}, 3, 19, {}, {1, 0, 0, 0, 0x10, 0x27, 0, 0, 9, 9},
            [](G& g, DevDataArray* r, Callback cb, GetMethod m) {
                // Only whole i32 ids count: 10 bytes give 2 ids, and the trailing 9, 9 is dropped.
                // 0x2710 is 10000, and values[2] stays 0.
                return g.ai.aiGetZonePresetListR(r, cb, nullptr, m);
            },
            [](const DevDataArray& l) {
                EXPECT_EQ(l.count, 2);
                EXPECT_EQ(l.values[0], 1);
                EXPECT_EQ(l.values[1], 10000);
                EXPECT_EQ(l.values[2], 0);
            }),
        make<PresetPosInfo>(
            "aiGetZonePresetInfoWithIdR", {kModeNet, 3, 3}, 3, 23, {4, 0, 0, 0}, kFloatAnswer,
            [](G& g, PresetPosInfo* r, Callback cb, GetMethod m) {
                // The id argument is sent as a little-endian i32, matching the expected payload 4
                // 0 0 0.
                return g.ai.aiGetZonePresetInfoWithIdR(r, 4, cb, nullptr, m);
            },
            checkFloatAnswer),
        // Zone names are never Base64.
        make<DevDataArray>(
            "aiGetZonePresetNameWithIdR", {kModeNet, 3, 3}, 3, 24, {2, 0, 0, 0}, {'Y', 'W', 'J', 'j'},
            [](G& g, DevDataArray* r, Callback cb, GetMethod m) {
                // The answer text is kept as it arrived, with count 4, even though it looks like
                // the Base64 used elsewhere.
                return g.ai.aiGetZonePresetNameWithIdR(r, 2, cb, nullptr, m);
            },
            [](const DevDataArray& n) {
                EXPECT_EQ(n.count, 4);
                EXPECT_STREQ(n.text, "YWJj");
            }),
        make<PresetPosInfo>(
            "aiGetLimitedZoneTrackInitPosR", {kModeUsb, 2, 3}, 3, 39, {1}, kFloatAnswer,
            [](G& g, PresetPosInfo* r, Callback cb, GetMethod m) {
                // The zone argument goes out as a single byte, not as an i32.
                return g.ai.aiGetLimitedZoneTrackInitPosR(r, 1, cb, nullptr, m);
            },
            checkFloatAnswer),
        make<DevDataArray>(
            "aiGetGimbalPresetListR", {kModeUsb, 2, 3}, 3, 48, {}, {1, 2, 3, 200, 5},
            [](G& g, DevDataArray* r, Callback cb, GetMethod m) {
                // Each answer byte is one id, so 200 comes through unsigned. USB product 2 sends
                // command 48, while network product 3 sends 49.
                return g.ai.aiGetGimbalPresetListR(r, cb, nullptr, m);
            },
            [](const DevDataArray& l) {
                EXPECT_EQ(l.count, 5);
                EXPECT_EQ(l.values[3], 200);
                EXPECT_EQ(l.values[4], 5);
            }),
        make<DevDataArray>(
            "aiGetGimbalPresetListR product 3", {kModeNet, 3, 3}, 3, 49, {}, {1},
            [](G& g, DevDataArray* r, Callback cb, GetMethod m) {
                return g.ai.aiGetGimbalPresetListR(r, cb, nullptr, m);
            },
            [](const DevDataArray& l) { EXPECT_EQ(l.count, 1); }),
        make<PresetPosInfo>(
            "aiGetGimbalPresetInfoWithIdR network", {kModeNet, 3, 3}, 3, 53, {9, 0, 0, 0}, kNetworkAnswer,
            [](G& g, PresetPosInfo* r, Callback cb, GetMethod m) {
                // The network form is also used on MTP for product 2 (next case). USB picks the
                // float form for product 2 and the compact form for product 3.
                return g.ai.aiGetGimbalPresetInfoWithIdR(r, 9, cb, nullptr, m);
            },
            checkNetworkAnswer),
        make<PresetPosInfo>(
            "aiGetGimbalPresetInfoWithIdR MTP", {kModeMtp, 2, 3}, 3, 53, {9, 0, 0, 0}, kNetworkAnswer,
            [](G& g, PresetPosInfo* r, Callback cb, GetMethod m) {
                return g.ai.aiGetGimbalPresetInfoWithIdR(r, 9, cb, nullptr, m);
            },
            checkNetworkAnswer),
        make<PresetPosInfo>(
            "aiGetGimbalPresetInfoWithIdR USB product 2", {kModeUsb, 2, 3}, 3, 53, {4, 0, 0, 0}, kFloatAnswer,
            [](G& g, PresetPosInfo* r, Callback cb, GetMethod m) {
                return g.ai.aiGetGimbalPresetInfoWithIdR(r, 4, cb, nullptr, m);
            },
            checkFloatAnswer),
        make<PresetPosInfo>(
            "aiGetGimbalPresetInfoWithIdR USB product 3", {kModeUsb, 3, 3}, 3, 53, {7, 0, 0, 0},
            kCompactAnswer,
            [](G& g, PresetPosInfo* r, Callback cb, GetMethod m) {
                return g.ai.aiGetGimbalPresetInfoWithIdR(r, 7, cb, nullptr, m);
            },
            checkCompactAnswer),
        make<DevDataArray>(
            "aiGetGimbalPresetNameWithIdR network", {kModeNet, 2, 3}, 3, 54, {2, 0, 0, 0},
            {'a', 'G', 'V', 's', 'b', 'G', '8', '=', 0},
            [](G& g, DevDataArray* r, Callback cb, GetMethod m) {
                // On the network link the text is decoded. The check expects five bytes, "hello",
                // from the eight characters and their zero.
                return g.ai.aiGetGimbalPresetNameWithIdR(r, 2, cb, nullptr, m);
            },
            [](const DevDataArray& n) {
                EXPECT_EQ(n.count, 5);
                EXPECT_STREQ(n.text, "hello");
            }),
        make<DevDataArray>(
            "aiGetGimbalPresetNameWithIdR MTP product 3", {kModeMtp, 3, 3}, 3, 55, {2, 0, 0, 0},
            {'h', 'e', 'l', 'l', 'o'},
            [](G& g, DevDataArray* r, Callback cb, GetMethod m) {
                // MTP product 3 sends command 55 and takes the raw text as it arrived.
                return g.ai.aiGetGimbalPresetNameWithIdR(r, 2, cb, nullptr, m);
            },
            [](const DevDataArray& n) {
                EXPECT_EQ(n.count, 5);
                EXPECT_STREQ(n.text, "hello");
            }),
        make<AiHandTrackStateInfo>(
            "aiGetHandTrackStateR", {kModeNet, 3, 3}, 3, 59, {2},
            cat({kF1, kF2, kF05, kFMinus1, {0xFE, 0xFF, 0xFF, 0xFF, 0x2A}}),
            [](G& g, AiHandTrackStateInfo* r, Callback cb, GetMethod m) {
                // Four floats, then an i32 0xFFFFFFFE that must read as -2, then the byte 0x2A.
                return g.ai.aiGetHandTrackStateR(r, 2, cb, nullptr, m);
            },
            [](const AiHandTrackStateInfo& s) {
                EXPECT_EQ(s.value1, 1.0f);
                EXPECT_EQ(s.value2, 2.0f);
                EXPECT_EQ(s.value3, 0.5f);
                EXPECT_EQ(s.value4, -1.0f);
                EXPECT_EQ(s.value5, -2);
                EXPECT_EQ(s.value6, 0x2A);
            }),
        make<PresetPosInfo>(
            "aiGetHandTrackInitPosR", {kModeNet, 3, 3}, 3, 61, {0}, kFloatAnswer,
            [](G& g, PresetPosInfo* r, Callback cb, GetMethod m) {
                return g.ai.aiGetHandTrackInitPosR(r, 0, cb, nullptr, m);
            },
            checkFloatAnswer),
        // Hundredths: 150, -225, 1000 at 6, 8, 10 (or at 0, 2, 4 with protocol version 0).
        make<Floats3>(
            "gimbalGetAttitudeInfoR", {kModeMtp, 3, 3}, 2, 0, {},
            {9, 9, 9, 9, 9, 9, 0x96, 0x00, 0x1F, 0xFF, 0xE8, 0x03},
            [](G& g, Floats3* r, Callback cb, GetMethod m) {
                // At protocol version 3 the first six bytes are skipped. 0x0096 is 150, giving
                // 1.5; 0xFF1F is -225, giving -2.25; 0x03E8 is 1000, giving 10.0.
                return g.gimbal.gimbalGetAttitudeInfoR(r->v, cb, nullptr, m);
            },
            [](const Floats3& a) {
                EXPECT_FLOAT_EQ(a.v[0], 1.5f);
                EXPECT_FLOAT_EQ(a.v[1], -2.25f);
                EXPECT_FLOAT_EQ(a.v[2], 10.0f);
            }),
        make<Floats3>(
            "gimbalGetAttitudeInfoR version 0", {kModeUsb, 3, 0}, 2, 0, {},
            {0x96, 0x00, 0x1F, 0xFF, 0xE8, 0x03},
            [](G& g, Floats3* r, Callback cb, GetMethod m) {
                // Version 0 reads the same three hundredths from byte 0.
                return g.gimbal.gimbalGetAttitudeInfoR(r->v, cb, nullptr, m);
            },
            [](const Floats3& a) {
                EXPECT_FLOAT_EQ(a.v[0], 1.5f);
                EXPECT_FLOAT_EQ(a.v[1], -2.25f);
                EXPECT_FLOAT_EQ(a.v[2], 10.0f);
            }),
    };
    return all;
}

// Sets the link on the fake before the getter runs. Each test calls this before building Groups.
void useCase(FakeTarget& target, const CallbackCase& c) {
    target.mode = c.mode;
    target.product = c.product;
    target.version = c.version;
}

// Exactly one request must go out. how is "sync" or "callback" depending on the method.
void expectRequest(const FakeTarget& target, const CallbackCase& c, const char* how) {
    ASSERT_EQ(target.sent.size(), 1u);
    const auto& sent = target.sent[0];
    EXPECT_EQ(sent.how, how);
    EXPECT_EQ(sent.request.row.cmdSet, c.cmdSet);
    // For every getter in this table the receiver equals the command set.
    EXPECT_EQ(sent.request.row.receiver, c.cmdSet);
    EXPECT_EQ(sent.request.row.cmdId, c.cmdId);
    EXPECT_EQ(sent.request.payload, c.request);
    // If the name has no space, find returns npos and substr keeps the whole name.
    EXPECT_EQ(c.name.substr(0, c.name.find(' ')), sent.request.row.name);
}

// GetMethod 2 behaves exactly as the synchronous 0.
TEST(AiCallbackGetters, SynchronousReadsParseTheAnswer) {
    // Every case runs twice: once with GetMethodSync and once with the raw value 2. Both must send
    // synchronously and parse the same answer.
    for (GetMethod method : {GetMethodSync, GetMethod(2)}) {
        for (const CallbackCase& c : cases()) {
            SCOPED_TRACE(c.name + " method " + std::to_string(method));
            FakeTarget target;
            useCase(target, c);
            // The reply carries its length as a byte, followed by the answer itself.
            target.replies.push_back({static_cast<uint8_t>(c.answer.size()), c.answer});
            Groups groups(target);
            // run checks the record itself when the result is 0.
            EXPECT_EQ(c.run(groups, method), 0);
            expectRequest(target, c, "sync");
        }
    }
}

// No reply is queued. The getter must return 0 at once and leave its parser, callback and record
// size with the fake engine.
TEST(AiCallbackGetters, AsynchronousReadsHandTheEngineTheSameParser) {
    for (const CallbackCase& c : cases()) {
        SCOPED_TRACE(c.name);
        FakeTarget target;
        useCase(target, c);
        Groups groups(target);
        ASSERT_EQ(c.run(groups, GetMethodAsync), 0);
        expectRequest(target, c, "callback");
        // The engine must be told the full record size, which is sizeof of the getter's record
        // type.
        EXPECT_EQ(target.heldRecordSize, c.recordSize);
        ASSERT_TRUE(target.heldCallback);
        // Running the held parser on the same answer must give the same record that the
        // synchronous test checks.
        c.checkParser(target.heldParse, c.answer);
    }
}

TEST(AiCallbackGetters, FailedReadsAreMinusOneWithTheOperationsText) {
    for (const CallbackCase& c : cases()) {
        SCOPED_TRACE(c.name);
        FakeTarget target;
        useCase(target, c);
        // A reply of 254 with no bytes is a failed read. The logged ret_val, -2, matches 254 taken
        // as a signed byte.
        target.replies.push_back({254, {}});
        Groups groups(target);
        LogCapture log;
        // The nonzero result makes run skip the record check, so only -1 is tested here.
        EXPECT_EQ(c.run(groups, GetMethodSync), -1);
        const std::string name = c.name.substr(0, c.name.find(' '));
        EXPECT_TRUE(log.contains("error occurred in " + name + ", ret_val = -2", 100));
    }
}

} // namespace
} // namespace korvel
