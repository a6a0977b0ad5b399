#include "korvel/base/crc.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace korvel;

namespace {
const uint8_t* text(const char* s) { return reinterpret_cast<const uint8_t*>(s); }
} // namespace

TEST(Crc16Usb, CheckValueOfTheStandardString) {
    // The published CRC-16/USB check value.
    EXPECT_EQ(crc16Usb(text("123456789"), 9), 0xB4C8);
}

TEST(Crc16Usb, EmptyInputIsInitXorFinal) { EXPECT_EQ(crc16Usb(nullptr, 0), 0x0000); }

TEST(Crc16Usb, SingleBytesWorkedOutByHand) {
    // 0x00: 0xFFFF ^ 0x00 -> 8 reflected steps with 0xA001 gives 0x40BF, final XOR -> 0xBF40.
    const uint8_t zero = 0x00;
    EXPECT_EQ(crc16Usb(&zero, 1), 0xBF40);
}

TEST(Crc8, PolynomialRuleAndTheOddEntry) {
    // Entry i of the table is crc8 of the single byte i (init 0).
    struct Case {
        uint8_t byte;
        uint8_t expected;
    } cases[] = {
        {0x00, 0x00}, {0x01, 0x07}, {0x02, 0x0E}, {0x80, 0x89}, {0xFF, 0xF3},
        {0x46, 0xD5}, // the neighbours follow the polynomial
        {0x48, 0xFF},
        {0x47, 0x0D}, // the polynomial gives 0xD2; the format says 0x0D
    };
    for (const auto& c : cases)
        EXPECT_EQ(crc8(&c.byte, 1), c.expected) << "byte " << int(c.byte);
}

TEST(Crc8, CheckValueAndTheOddEntryInsideARun) {
    // CRC-8 (poly 0x07) check value of "123456789" is 0xF4; no step of that run lands on index 0x47.
    EXPECT_EQ(crc8(text("123456789"), 9), 0xF4);
    // {0x00, 0x47}: step 1 gives 0, step 2 looks up entry 0x47 -> 0x0D.
    const uint8_t run[] = {0x00, 0x47};
    EXPECT_EQ(crc8(run, 2), 0x0D);
}

TEST(Crc32, IeeeCheckValueAndContinuation) {
    EXPECT_EQ(crc32(text("123456789"), 9), 0xCBF43926u);
    EXPECT_EQ(crc32(text("6789"), 4, crc32(text("12345"), 5)), 0xCBF43926u);
}
