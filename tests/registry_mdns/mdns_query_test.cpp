/*
 * Checks the exact bytes of the query that buildMdnsQuery sends and the rules encodeDnsName
 * follows when it turns a dotted name into length-prefixed labels.
 */
#include <gtest/gtest.h>

#include "korvel/registry/mdns_query.h"
#include "support/dns_bytes.h"

namespace korvel {
namespace {

using test::Bytes;
using test::cat;
using test::text;

TEST(MdnsQuery, AsksForThePtrOfTheServiceOnceInClassIn) {
    const Bytes expected = cat({
        {0x00, 0x00},                         // ID 0
        {0x00, 0x00},                         // flags 0: a standard query
        {0x00, 0x01},                         // one question
        {0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, // no answer, authority or additional records
        {10},
        text("_quen_mdns"),
        {4},
        text("_tcp"),
        {5},
        text("local"),
        {0},
        {0x00, 0x0C}, // type PTR
        {0x00, 0x01}, // class IN, unicast-response bit clear
    });
    EXPECT_EQ(buildMdnsQuery(), expected);
    // The 12-byte header, 23 bytes of name and 4 bytes of type and class make 39.
    EXPECT_EQ(expected.size(), 39u);
}

TEST(MdnsQuery, NameEncodingDropsOneTrailingDotAndRefusesBadLabels) {
    struct Case {
        const char* name;
        Bytes labels;
    };
    // An empty result means the name was refused: an empty label from a doubled or leading dot.
    const Case cases[] = {
        {"a.bc", {1, 'a', 2, 'b', 'c', 0}},
        {"a.bc.", {1, 'a', 2, 'b', 'c', 0}},
        {".", {0}},
        {"a..b", {}},
        {"a..", {}},
        {".a", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(encodeDnsName(c.name), c.labels) << c.name;
    // A 63-byte label encodes to a length byte, 63 bytes and the root byte, 65 in all; 64 bytes is
    // too long for one label.
    EXPECT_EQ(encodeDnsName(std::string(63, 'x')).size(), 65u);
    EXPECT_TRUE(encodeDnsName(std::string(64, 'x')).empty());
}

} // namespace
} // namespace korvel
