/*
 * Checks that processMdnsDatagram passes records to its callback only when the datagram's first
 * answer is named after the service, and that it stops on malformed input. The process helper
 * collects each record the parser passes into a Seen entry and reports the count the parser
 * returns. Builders from dns_bytes assemble headers, labels and record fields. The tests cover
 * section order, name compression, the limit on pointers, the 255-byte limit on names, and how a
 * fault stops the remaining records.
 */
#include <gtest/gtest.h>

#include "korvel/registry/mdns_parser.h"
#include "support/dns_bytes.h"

namespace korvel {
namespace {

using test::Bytes;
using test::cat;
using test::recordFields;
using test::responseHeader;
using test::serviceLabels;
using test::serviceTxtRecord;
using test::text;
using test::txtString;

// One record as the callback received it; the data is held as Bytes so the tests can compare it
// with Bytes literals.
struct Seen {
    MdnsSection section;
    uint16_t type;
    std::string name;
    Bytes data;
};

// Runs the parser for the service name and keeps every record passed to the callback; the parser's
// own count goes to *handed when a pointer is given, so a test can check it against the callbacks.
std::vector<Seen> process(const Bytes& datagram, size_t* handed = nullptr) {
    std::vector<Seen> seen;
    const size_t n =
        processMdnsDatagram(datagram, "_quen_mdns._tcp.local.", [&](const MdnsResourceRecord& r) {
            seen.push_back({r.section, r.type, r.name, Bytes(r.data.begin(), r.data.end())});
        });
    if (handed) *handed = n;
    return seen;
}

TEST(MdnsParser, HandsOverTheRecordsOfAnAnswerNamedAfterTheService) {
    // The counts read 0 questions, 1 answer, 0 authority and 0 additional records; the TXT data is
    // one length-prefixed string of 3 bytes.
    const Bytes datagram = cat({
        {0xAB, 0xCD, 0x84, 0x00},                         // any ID; a response
        {0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}, // one answer
        serviceLabels(),
        {0x00, 0x10, 0x00, 0x01, 0x00, 0x00, 0x00, 0x78, 0x00, 0x04}, // TXT, IN, TTL 120, 4 data bytes
        {0x03, 'a', '=', 'b'},
    });
    size_t handed = 0;
    const auto seen = process(datagram, &handed);
    ASSERT_EQ(seen.size(), 1u);
    // The count the parser returns matches the records its callback received.
    EXPECT_EQ(handed, 1u);
    EXPECT_EQ(seen[0].section, MdnsSection::Answer);
    EXPECT_EQ(seen[0].type, 16);
    EXPECT_EQ(seen[0].name, "_quen_mdns._tcp.local.");
    EXPECT_EQ(seen[0].data, (Bytes{0x03, 'a', '=', 'b'}));
}

TEST(MdnsParser, FirstAnswerNameDecidesIgnoringAsciiCaseOnly) {
    struct Case {
        Bytes name;
        bool accepted;
    };
    // Only the first case, which differs from the service name in ASCII case alone, is accepted; a
    // changed letter, a missing label, an extra label before or after, and a single label holding
    // dots are all refused.
    const Case cases[] = {
        {cat({{10}, text("_QUEN_MDNS"), {4}, text("_Tcp"), {5}, text("LOCAL"), {0}}), true},
        {cat({{10}, text("_quen_mdnz"), {4}, text("_tcp"), {5}, text("local"), {0}}), false},
        {cat({{4}, text("_tcp"), {5}, text("local"), {0}}), false},
        {cat({{3}, text("cam"), serviceLabels()}), false},
        {cat({{10}, text("_quen_mdns"), {4}, text("_tcp"), {5}, text("local"), {3}, text("net"), {0}}),
         false},
        // one label holding the dots is not three labels
        {cat({{21}, text("_quen_mdns._tcp.local"), {0}}), false},
    };
    for (const Case& c : cases) {
        // Each case is one answer of type 16 with no data, under the name being tested.
        const Bytes datagram = cat({responseHeader(1), c.name, recordFields(16, 0)});
        EXPECT_EQ(process(datagram).size(), c.accepted ? 1u : 0u);
    }
}

TEST(MdnsParser, WrongFirstAnswerIgnoresTheWholeDatagram) {
    const Bytes datagram = cat({
        responseHeader(2),
        {6},
        text("_other"),
        {4},
        text("_tcp"),
        {5},
        text("local"),
        {0},
        recordFields(16, 0),
        serviceTxtRecord(txtString("{}")), // a correct second answer does not rescue it
    });
    EXPECT_TRUE(process(datagram).empty());
}

TEST(MdnsParser, DatagramWithoutAnswersOrShortHeaderGivesNothing) {
    // Service TXT records in the authority and additional sections give nothing without an answer,
    // and an 11-byte datagram is one byte short of the 12-byte header.
    EXPECT_TRUE(process(cat({responseHeader(0, 1, 1), serviceTxtRecord({}), serviceTxtRecord({})})).empty());
    EXPECT_TRUE(process({0x00, 0x00, 0x84, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}).empty());
    EXPECT_TRUE(process({}).empty());
}

TEST(MdnsParser, SkipsQuestionsAndFollowsACompressedAnswerName) {
    // The question sits at offset 12 with type 12 and class 1, so the answer's pointer 0xC00C
    // resolves to the service name.
    const Bytes datagram = cat({
        {0x00, 0x00, 0x84, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}, // one question, one answer
        serviceLabels(),
        {0x00, 0x0C, 0x00, 0x01}, // offset 12: the question
        {0xC0, 0x0C},             // answer name: pointer to 12
        recordFields(16, 2),
        {0x01, 'x'},
    });
    const auto seen = process(datagram);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].name, "_quen_mdns._tcp.local.");
    EXPECT_EQ(seen[0].data, (Bytes{0x01, 'x'}));
}

TEST(MdnsParser, CompressedNameMixesLabelsAndAPointer) {
    // Answer 1 is the service itself; answer 2 is "cam" followed by a pointer to answer 1's name at 12.
    const Bytes datagram = cat({
        responseHeader(2),
        serviceLabels(),
        recordFields(16, 0),
        {3},
        text("cam"),
        {0xC0, 0x0C},
        recordFields(1, 4),
        {10, 0, 0, 1},
    });
    const auto seen = process(datagram);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].name, "cam._quen_mdns._tcp.local.");
    EXPECT_EQ(seen[1].type, 1);
    EXPECT_EQ(seen[1].data, (Bytes{10, 0, 0, 1}));
}

// A question at 12 holds the service name; the answer's name is a chain of `pointers` pointers whose last
// one leads to it. The chain's links sit in the answer's data, after the name and the ten bytes of fields.
Bytes pointerChain(int pointers) {
    // The answer starts after the 12-byte header, the 23 bytes of service labels and the
    // question's 4 bytes of type and class, at 39; its links start after its 2-byte pointer and 10
    // bytes of fields, at 51.
    const size_t answerAt = 12 + 23 + 4;
    const size_t linksAt = answerAt + 2 + 10;
    Bytes links;
    for (int i = 1; i < pointers; ++i) {
        // Each link points to the next one, 2 bytes on, and the last points to 12. With pointers =
        // 3 the name points to 51, 51 points to 53 and 53 points to 12: three pointers in all.
        const size_t target = i + 1 < pointers ? linksAt + 2 * static_cast<size_t>(i) : 12;
        // The first byte carries the 0xC0 pointer marker with the target's high bits, and the
        // second byte its low 8 bits.
        links.push_back(static_cast<uint8_t>(0xC0 | (target >> 8)));
        links.push_back(static_cast<uint8_t>(target));
    }
    // With one pointer there are no links, and the name points straight at the question.
    const size_t first = pointers > 1 ? linksAt : 12;
    return cat({
        {0x00, 0x00, 0x84, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00},
        serviceLabels(),
        {0x00, 0x0C, 0x00, 0x01},
        {static_cast<uint8_t>(0xC0 | (first >> 8)), static_cast<uint8_t>(first)},
        recordFields(16, links.size()),
        links,
    });
}

// A chain of 16 pointers still resolves, while 17 makes the answer name fail and nothing is passed
// on.
TEST(MdnsParser, FollowsAtMostSixteenPointersInOneName) {
    EXPECT_EQ(process(pointerChain(1)).size(), 1u);
    EXPECT_EQ(process(pointerChain(16)).size(), 1u);
    EXPECT_EQ(process(pointerChain(17)).size(), 0u);
}

TEST(MdnsParser, MalformedNamesStopSafely) {
    const Bytes header = {0x00, 0x00, 0x84, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
    struct Case {
        const char* what;
        Bytes datagram;
    };
    // The header announces one answer and no question, so the name starts at 12: a pointer to 12
    // loops on itself, 12 and 14 point to each other, and 0x41 and 0x81 carry the reserved top
    // bits 01 and 10.
    const Case cases[] = {
        {"pointer to itself", cat({header, {0xC0, 0x0C}, recordFields(16, 0)})},
        {"two pointers to each other", cat({header, {0xC0, 0x0E, 0xC0, 0x0C}, recordFields(16, 0)})},
        {"pointer past the end", cat({header, {0xC0, 0xFF}, recordFields(16, 0)})},
        {"pointer cut after its first byte", cat({header, {0xC0}})},
        {"label running past the end", cat({header, {10}, text("_quen")})},
        {"name without its root label", cat({header, {10}, text("_quen_mdns")})},
        {"reserved label type 0x40", cat({header, {0x41, 'x', 0}, recordFields(16, 0)})},
        {"reserved label type 0x80", cat({header, {0x81, 'x', 0}, recordFields(16, 0)})},
        {"question name cut", cat({{0x00, 0x00, 0x84, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00},
                                   {10},
                                   text("_quen_mdns"),
                                   {4}})},
        {"question without type and class",
         cat({{0x00, 0x00, 0x84, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00},
              serviceLabels(),
              {0x00}})},
    };
    // Every case gives no record; the case's text names the one that failed.
    for (const Case& c : cases)
        EXPECT_TRUE(process(c.datagram).empty()) << c.what;
}

TEST(MdnsParser, NamesLongerThan255BytesAreMalformed) {
    // Four 62-byte labels take 4 * 63 = 252 bytes: with a 1-letter label and the root that is 255 bytes;
    // with a 2-letter label it is 256.
    const Bytes label62 = cat({{62}, Bytes(62, 'a')});
    const Bytes fits = cat({label62, label62, label62, label62, {1, 'b'}, {0}});
    const Bytes tooLong = cat({label62, label62, label62, label62, {2, 'b', 'c'}, {0}});
    std::vector<std::string> labels;
    // readDnsName advances offset past the name it reads and fills labels.
    size_t offset = 0;
    EXPECT_TRUE(readDnsName(fits, offset, &labels));
    EXPECT_EQ(offset, fits.size());
    // Reset, because the call above moved offset to the end of the first name.
    offset = 0;
    EXPECT_FALSE(readDnsName(tooLong, offset, &labels));
}

TEST(MdnsParser, SectionsFollowInOrderAndAFaultStopsTheRest) {
    const Bytes answer = serviceTxtRecord(txtString("a"));
    const Bytes other = cat({{3}, text("cam"), {0}, recordFields(16, 0)});
    const auto sections = [](const std::vector<Seen>& seen) {
        std::vector<MdnsSection> s;
        for (const Seen& r : seen)
            s.push_back(r.section);
        return s;
    };
    using S = MdnsSection;

    // Records arrive in header order, answers before authority before additional, and the later
    // records need not carry the service name, since only the first answer's name is checked.
    EXPECT_EQ(sections(process(cat({responseHeader(2, 1, 2), answer, other, other, other, other}))),
              (std::vector<S>{S::Answer, S::Answer, S::Authority, S::Additional, S::Additional}));

    // The second answer's data runs past the end: only the first answer is handed over.
    const Bytes cutAnswer = cat({{3}, text("cam"), {0}, recordFields(16, 9), {1, 2}});
    // The header's authority and additional counts go unread once the second answer fails.
    EXPECT_EQ(sections(process(cat({responseHeader(2, 1, 1), answer, cutAnswer}))),
              (std::vector<S>{S::Answer}));

    // A malformed authority record keeps the additional records from being read.
    const Bytes reservedLabel = cat({{0x41, 'x', 0}, recordFields(16, 0)});
    EXPECT_EQ(sections(process(cat({responseHeader(1, 2, 1), answer, other, reservedLabel, other}))),
              (std::vector<S>{S::Answer, S::Authority}));

    // Fewer records than the header announces: what is there is handed over.
    EXPECT_EQ(sections(process(cat({responseHeader(1, 0, 3), answer, other}))),
              (std::vector<S>{S::Answer, S::Additional}));
}

TEST(MdnsParser, SectionNames) {
    // Each section has a lower-case text name.
    EXPECT_STREQ(mdnsSectionName(MdnsSection::Answer), "answer");
    EXPECT_STREQ(mdnsSectionName(MdnsSection::Authority), "authority");
    EXPECT_STREQ(mdnsSectionName(MdnsSection::Additional), "additional");
}

} // namespace
} // namespace korvel
