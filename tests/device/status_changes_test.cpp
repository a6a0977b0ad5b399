/*
 * Checks the two diff functions that compare an old and a new status snapshot and return the
 * notice codes to raise. The block diff watches the 16-bit word at bytes 30 and 31 and byte 29,
 * whose low seven bits are a state and whose top bit is a separate flag. The extended diff watches
 * a state byte, two storage percentages and a mode value. Expected codes are compared as whole
 * vectors, so both the set and the order of codes are checked.
 */
#include "korvel/device/status_changes.h"

#include <gtest/gtest.h>

using namespace korvel;

namespace {

// Stores the word little-endian (low byte at 30) and sets byte 29; every other byte stays zero, so
// only these fields can differ between two snapshots.
CameraStatus withWord(uint16_t word, uint8_t byte29 = 0) {
    CameraStatus s{};
    s.data[30] = static_cast<uint8_t>(word);
    s.data[31] = static_cast<uint8_t>(word >> 8);
    s.data[29] = byte29;
    return s;
}

} // namespace

// Word codes come before state codes. Bit 0 gives code 1 on any change (see the last row), bits 0
// and 1 together give 0 and 1 whether set or cleared, bits 2, 3 and 5 give 2, 3 and 7, bits 11 and
// 13 give 4 and 5 either way, bit 9 gives 2000 when set and 2001 when cleared, and bits 8 and 12
// give 2002 and 2003 only when set. Worked: 0x3B2F sets bits 0, 1, 2, 3, 5, 8, 9, 11, 12 and 13,
// giving the ten codes of that row.
TEST(StatusChanges, BlockCodesInOrder) {
    struct Case {
        const char* what;
        uint16_t before, after;
        uint8_t before29, after29;
        // For byte 29, a state becoming 6 or 10 gives 1004 while 5 and 11 give nothing; a newly
        // set top flag gives 2009, and the row going from 0x00 to 0x86 yields only 2009.
        std::vector<int> codes;
    } cases[] = {
        {"nothing changed", 0x1234, 0x1234, 0x07, 0x07, {}},
        {"byte 30 0x00 -> 0x03", 0x0000, 0x0003, 0, 0, {0, 1}},
        {"bits 2, 3, 5", 0x0000, 0x002C, 0, 0, {2, 3, 7}},
        {"bit 4 alone says nothing", 0x0000, 0x0010, 0, 0, {}},
        {"bits 1 and 0 cleared", 0x0003, 0x0000, 0, 0, {0, 1}},
        {"bit 11 and 13 either way", 0x2000, 0x0800, 0, 0, {4, 5}},
        {"bit 9 set", 0x0000, 0x0200, 0, 0, {2000}},
        {"bit 9 cleared", 0x0200, 0x0000, 0, 0, {2001}},
        {"bits 8 and 12 set", 0x0000, 0x1100, 0, 0, {2002, 2003}},
        {"bits 8 and 12 cleared say nothing", 0x1100, 0x0000, 0, 0, {}},
        {"all word codes in order", 0x0000, 0x3B2F, 0, 0, {0, 1, 2, 3, 7, 4, 5, 2000, 2002, 2003}},
        {"state becomes 6", 0, 0, 0x00, 0x06, {1004}},
        {"state becomes 10", 0, 0, 0x02, 0x0A, {1004}},
        {"state becomes 11", 0, 0, 0x00, 0x0B, {}},
        {"state becomes 5", 0, 0, 0x00, 0x05, {}},
        {"state 6 with the flag newly set", 0, 0, 0x00, 0x86, {2009}},
        {"flag set, state unchanged", 0, 0, 0x07, 0x87, {2009}},
        {"flag cleared", 0, 0, 0x87, 0x07, {}},
        {"word before state", 0x0000, 0x0001, 0x00, 0x88, {1, 2009}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(statusChangeCodes(withWord(c.before, c.before29), withWord(c.after, c.after29)), c.codes)
            << c.what;
    }
}

// Codes come in the order state, storage, mode. The state gives 2004 only when it becomes
// non-zero. Any percentage change gives 2011 unless a value of the new pair is 90 or more, which
// gives 8 instead: {10, 89} to {10, 90} gives 8, while 88 to 89 still gives 2011. A changed mode
// of 0 to 7 maps to one code each, and 8 maps to none.
TEST(StatusChanges, ExtendedCodes) {
    struct Case {
        const char* what;
        uint8_t stateBefore, stateAfter;
        std::array<uint8_t, 2> percentBefore, percentAfter;
        uint32_t modeBefore, modeAfter;
        std::vector<int> codes;
    } cases[] = {
        {"nothing changed", 3, 3, {50, 60}, {50, 60}, 2, 2, {}},
        {"state to non-zero", 0, 4, {}, {}, 0, 0, {2004}},
        {"state to zero", 4, 0, {}, {}, 0, 0, {}},
        {"percentage changed, low", 0, 0, {10, 0}, {11, 0}, 0, 0, {2011}},
        {"percentage changed, second high", 0, 0, {10, 89}, {10, 90}, 0, 0, {8}},
        {"percentage falls, other stays high", 0, 0, {95, 50}, {95, 40}, 0, 0, {8}},
        {"percentage at 89 is not high", 0, 0, {88, 0}, {89, 0}, 0, 0, {2011}},
        {"mode 0", 0, 0, {}, {}, 1, 0, {1002}},
        {"mode 1", 0, 0, {}, {}, 0, 1, {10}},
        {"mode 2", 0, 0, {}, {}, 0, 2, {2010}},
        {"mode 3", 0, 0, {}, {}, 0, 3, {1003}},
        {"mode 4", 0, 0, {}, {}, 0, 4, {14}},
        {"mode 5", 0, 0, {}, {}, 0, 5, {11}},
        {"mode 6", 0, 0, {}, {}, 0, 6, {15}},
        {"mode 7", 0, 0, {}, {}, 0, 7, {16}},
        {"mode 8 says nothing", 0, 0, {}, {}, 0, 8, {}},
        {"all three in order", 0, 1, {0, 0}, {0, 95}, 0, 4, {2004, 8, 14}},
    };
    for (const auto& c : cases) {
        // Only these three fields are set in each snapshot; every other field comes from default
        // construction in both, so it cannot add a code.
        ExtendedStatus before, after;
        before.stateByte = c.stateBefore;
        after.stateByte = c.stateAfter;
        before.storagePercent = c.percentBefore;
        after.storagePercent = c.percentAfter;
        before.modeValue = c.modeBefore;
        after.modeValue = c.modeAfter;
        EXPECT_EQ(extendedChangeCodes(before, after), c.codes) << c.what;
    }
}
