#include "korvel/base/bytes.h"

#include <gtest/gtest.h>

using namespace korvel;

TEST(Bytes, WriterLaysOutBothByteOrders) {
    ByteWriter w;
    w.u8(0xAA).le16(0x1234).be16(0x1234).le32(0x01020304).be32(0x01020304).fixedText("ab", 4);
    const std::vector<uint8_t> expected = {0xAA, 0x34, 0x12, 0x12, 0x34, 0x04, 0x03, 0x02,
                                           0x01, 0x01, 0x02, 0x03, 0x04, 'a',  'b',  0,    0};
    EXPECT_EQ(w.data(), expected);
}

TEST(Bytes, ReaderStopsAtTheEndAndReportsIt) {
    const uint8_t buf[] = {0x34, 0x12, 0x01, 0x02, 0x03};
    ByteReader r(buf, sizeof buf);
    EXPECT_EQ(r.le16(), 0x1234);
    EXPECT_EQ(r.be16(), 0x0102);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.le32(), 0u); // only one byte left
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.remaining(), 0u);
}

TEST(Bytes, FloatRoundTripIsLittleEndian) {
    ByteWriter w;
    w.f32le(1.5f);
    const std::vector<uint8_t> expected = {0x00, 0x00, 0xC0, 0x3F};
    EXPECT_EQ(w.data(), expected);
    ByteReader r(w.data());
    EXPECT_EQ(r.f32le(), 1.5f);
}
