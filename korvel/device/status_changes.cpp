/*
 * Compares two status snapshots and turns each difference into an application event code, in a
 * fixed delivery order. statusChangeCodes reads the switch word of both blocks through switchWord
 * and tests single bits: some are reported in both directions, some only when they become set. It
 * then looks at byte 29's seven-bit value and its top flag bit. extendedChangeCodes compares the
 * values packStatusReport puts in ExtendedStatus. Both return an empty vector when nothing they
 * watch differs.
 */
#include "korvel/device/status_changes.h"

#include <iterator>

namespace korvel {

namespace {

bool bitChanged(unsigned before, unsigned after, int bit) {
    // XOR leaves a 1 only where the two words differ; before 0x0200 and after 0x0000 give 1 for
    // bit 9.
    return ((before ^ after) >> bit) & 1u;
}
bool bitSet(unsigned value, int bit) {
    return (value >> bit) & 1u;
}

// Storage percentages of 90 and up count as high.
constexpr int kPercentLimit = 89;

} // namespace

std::vector<int> statusChangeCodes(const CameraStatus& before, const CameraStatus& after) {
    std::vector<int> codes;
    const unsigned oldWord = switchWord(before), newWord = switchWord(after);

    // Low byte of the switch word, in this order.
    static constexpr struct {
        int bit;
        int code;
    } kLowBits[] = {{1, 0}, {0, 1}, {2, 2}, {3, 3}, {5, 7}};
    // The table, not the bit number, fixes the order: a change of bit 1 is pushed before one of
    // bit 0.
    for (const auto& b : kLowBits) {
        if (bitChanged(oldWord, newWord, b.bit)) codes.push_back(b.code);
    }

    if (bitChanged(oldWord, newWord, 11)) codes.push_back(4);
    if (bitChanged(oldWord, newWord, 13)) codes.push_back(5);
    // Bit 9 is reported both ways (2000 when set, 2001 when cleared); bits 8 and 12 only when they
    // become set.
    if (bitChanged(oldWord, newWord, 9)) codes.push_back(bitSet(newWord, 9) ? 2000 : 2001);
    if (bitChanged(oldWord, newWord, 8) && bitSet(newWord, 8)) codes.push_back(2002);
    if (bitChanged(oldWord, newWord, 12) && bitSet(newWord, 12)) codes.push_back(2003);

    const unsigned oldState = before.data[status_byte::kFlaggedState];
    const unsigned newState = after.data[status_byte::kFlaggedState];
    const unsigned newValue = newState & 0x7F;
    // Example: 0x03 to 0x07 gives 1004; 0x03 to 0x87 gives no 1004 because the flag is set, but it
    // flips bit 7, so 2009 is pushed.
    if ((oldState & 0x7F) != newValue && newValue >= 6 && newValue <= 10 && !bitSet(newState, 7))
        codes.push_back(1004);
    if (bitChanged(oldState, newState, 7) && bitSet(newState, 7)) codes.push_back(2009);
    return codes;
}

std::vector<int> extendedChangeCodes(const ExtendedStatus& before, const ExtendedStatus& after) {
    std::vector<int> codes;
    // Any change of the state byte gives 2004, except a change to zero.
    if (after.stateByte != before.stateByte && after.stateByte != 0) codes.push_back(2004);
    if (after.storagePercent != before.storagePercent) {
        // The arrays compare element by element; either entry above the limit, e.g. {45, 92},
        // gives 8, otherwise 2011.
        const bool high = after.storagePercent[0] > kPercentLimit || after.storagePercent[1] > kPercentLimit;
        codes.push_back(high ? 8 : 2011);
    }
    if (after.modeValue != before.modeValue) {
        static constexpr int kModeCodes[] = {1002, 10, 2010, 1003, 14, 11, 15, 16};
        // The new mode value indexes the table, so mode 2 gives 2010; values 8 and up produce no
        // code.
        if (after.modeValue < std::size(kModeCodes)) codes.push_back(kModeCodes[after.modeValue]);
    }
    return codes;
}

} // namespace korvel
