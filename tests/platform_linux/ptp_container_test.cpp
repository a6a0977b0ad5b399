// PTP containers against bytes written out by hand.
#include <gtest/gtest.h>

#include "korvel/platform/ptp_container.h"

using namespace korvel::ptp;

namespace {
using Bytes = std::vector<uint8_t>;
} // namespace

TEST(PtpContainer, CommandAndDataHeaderBytes) {
    // OpenSession (0x1002), transaction 0, session id 1: 16 bytes.
    EXPECT_EQ(encodeCommand(0x1002, 0, {1}),
              (Bytes{0x10, 0, 0, 0, 0x01, 0, 0x02, 0x10, 0, 0, 0, 0, 0x01, 0, 0, 0}));
    // GetObjectHandles (0x1007), transaction 0x01020304, three parameters: 24 bytes.
    EXPECT_EQ(encodeCommand(0x1007, 0x01020304, {0xFFFFFFFF, 0, 0x0000ABCD}),
              (Bytes{0x18, 0,    0,    0,    0x01, 0, 0x07, 0x10, 0x04, 0x03, 0x02, 0x01,
                     0xFF, 0xFF, 0xFF, 0xFF, 0,    0, 0,    0,    0xCD, 0xAB, 0,    0}));
    // Six parameters are refused with an empty result rather than a truncated container.
    EXPECT_TRUE(encodeCommand(0x1001, 1, {1, 2, 3, 4, 5, 6}).empty());
    // Data phase of vendor operation 0x9700, transaction 7, 5 payload bytes: length 17.
    EXPECT_EQ(encodeDataHeader(0x9700, 7, 5), (Bytes{0x11, 0, 0, 0, 0x02, 0, 0x00, 0x97, 0x07, 0, 0, 0}));
    // A payload past 4 GiB cannot be stated and saturates.
    EXPECT_EQ(encodeDataHeader(0x100D, 1, 0x100000000ull),
              (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0, 0x0D, 0x10, 0x01, 0, 0, 0}));
}

TEST(PtpContainer, ParsesResponsesAndEvents) {
    // Response OK to transaction 9 with parameters 0x00010001, 5, 0x2A.
    const Bytes response{0x18, 0, 0,    0, 0x03, 0, 0x01, 0x20, 0x09, 0, 0, 0,
                         0x01, 0, 0x01, 0, 0x05, 0, 0,    0,    0x2A, 0, 0, 0};
    // The 12-byte header holds little-endian length, type, code and transaction id; each further 4
    // bytes is one parameter, so (24 − 12) / 4 = 3.
    const auto r = parseParamContainer(response.data(), response.size());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->header.type, kContainerResponse);
    EXPECT_EQ(r->header.code, 0x2001);
    EXPECT_EQ(r->header.transactionId, 9u);
    // Bytes 01 00 01 00 read little-endian give 0x00010001.
    EXPECT_EQ(r->params, (std::vector<uint32_t>{0x00010001, 5, 0x2A}));

    // Event 0xC001 with three parameters.
    const Bytes event{0x18, 0,    0,    0,    0x04, 0,    0x01, 0xC0, 0,    0,    0,    0,
                      0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC};
    const auto e = parseParamContainer(event.data(), event.size());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->header.code, 0xC001);
    // Bytes 11 22 33 44 become 0x44332211, confirming that parameters are read little-endian.
    EXPECT_EQ(e->params, (std::vector<uint32_t>{0x44332211, 0x88776655, 0xCCBBAA99}));
}

TEST(PtpContainer, RefusesEveryInconsistentLength) {
    // The smallest valid container: length 12, response type, no parameters.
    const Bytes ok{0x0C, 0, 0, 0, 0x03, 0, 0x01, 0x20, 1, 0, 0, 0};
    ASSERT_TRUE(parseParamContainer(ok.data(), ok.size()));
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // The byte count, the length field and the parameter count must all agree. A response may
    // carry at most five parameters, an event at most three, and a data container none.
    const Case cases[] = {
        {"shorter than a header", {0x0C, 0, 0, 0, 0x03, 0, 0x01, 0x20, 1, 0, 0}},
        {"length field below the header", {0x08, 0, 0, 0, 0x03, 0, 0x01, 0x20, 1, 0, 0, 0}},
        {"length field beyond the bytes", {0x10, 0, 0, 0, 0x03, 0, 0x01, 0x20, 1, 0, 0, 0}},
        {"bytes beyond the length field", {0x0C, 0, 0, 0, 0x03, 0, 0x01, 0x20, 1, 0, 0, 0, 0, 0, 0, 0}},
        {"half a parameter", {0x0E, 0, 0, 0, 0x03, 0, 0x01, 0x20, 1, 0, 0, 0, 7, 0}},
        {"six response parameters", {0x24, 0, 0, 0, 0x03, 0, 0x01, 0x20, 1, 0, 0, 0, 1, 0, 0, 0, 2, 0,
                                     0,    0, 3, 0, 0,    0, 4,    0,    0, 0, 5, 0, 0, 0, 6, 0, 0, 0}},
        {"four event parameters",
         {0x1C, 0, 0, 0, 0x04, 0, 0x01, 0xC0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0}},
        {"a data container with a parameter", {0x10, 0, 0, 0, 0x02, 0, 0x01, 0x10, 1, 0, 0, 0, 1, 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(parseParamContainer(c.bytes.data(), c.bytes.size())) << c.what;
    // A null buffer is refused even though the stated size of 12 would hold a header.
    EXPECT_FALSE(parseHeader(nullptr, 12));
    const Bytes data{0x00, 0x10, 0, 0, 0x02, 0, 0x09, 0x10, 3, 0, 0, 0};
    // parseHeader checks only the 12 header bytes, so unlike parseParamContainer it accepts a
    // length field, 0x1000 here, larger than the bytes given.
    const auto h = parseHeader(data.data(), data.size());
    ASSERT_TRUE(h);
    EXPECT_EQ(h->length, 0x1000u); // a data header announces more than its first transfer holds
}
