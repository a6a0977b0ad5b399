#include "sim/xu_control_blocks.h"

#include <array>

namespace camsim {
namespace {

constexpr int kAnyProduct = -1;
constexpr size_t kNameCode = 0x1D;
constexpr size_t kMaxName = 57; // the name and its zero fill the block after the code and count

struct ControlCode {
    uint8_t code;
    uint8_t count;
    int product; // the one product that has it, or any
};

constexpr std::array kCodes = {
    ControlCode{0x00, 1, kAnyProduct}, // media mode
    ControlCode{0x01, 1, kAnyProduct}, // wide dynamic range on/off
    ControlCode{0x03, 1, kAnyProduct}, // face exposure
    ControlCode{0x04, 1, kAnyProduct}, // field of view
    ControlCode{0x05, 1, kAnyProduct}, // background mode
    ControlCode{0x06, 1, kAnyProduct}, // mask level
    ControlCode{0x07, 1, kAnyProduct}, // button mode
    ControlCode{0x08, 3, kAnyProduct}, // button action: button, trigger, action
    ControlCode{0x0A, 1, kAnyProduct}, // noise reduction level
    ControlCode{0x0B, 2, kAnyProduct}, // suspend time, low byte first
    ControlCode{0x0C, 1, kAnyProduct}, // vertical mode
    ControlCode{0x0D, 2, kAnyProduct}, // auto framing
    ControlCode{0x0E, 2, kAnyProduct}, // resource action
    ControlCode{0x10, 1, kAnyProduct}, // background colour
    ControlCode{0x11, 1, kAnyProduct}, // background switch
    ControlCode{0x12, 1, kAnyProduct}, // sleep without a stream
    ControlCode{0x13, 1, kAnyProduct}, // microphone during sleep
    ControlCode{0x14, 1, kAnyProduct}, // horizontal flip
    ControlCode{0x15, 2, kAnyProduct}, // audio control: command, value
    ControlCode{0x16, 2, kAnyProduct}, // AI mode
    ControlCode{0x17, 1, kAnyProduct}, // audio auto gain
    ControlCode{0x18, 1, kAnyProduct}, // LED
    ControlCode{0x19, 1, kAnyProduct}, // boot mode and sub-mode in one byte
    ControlCode{0x1A, 1, 2},           // LED brightness: only product type 2 takes it here
    ControlCode{0x1B, 1, kAnyProduct}, // audio distance
    ControlCode{0x1C, 1, kAnyProduct}, // microphone switch
};

bool zeroFrom(const korvel::platform::XuBlock& b, size_t from) {
    for (size_t i = from; i < b.size(); ++i)
        if (b[i] != 0) return false;
    return true;
}

} // namespace

bool acceptsControlBlock(const korvel::platform::XuBlock& b, int productType) {
    if (b[0] == kNameCode) {
        // The count is the name's length; the name has no zero inside and ends at the count.
        const size_t n = b[1];
        if (n == 0 || n > kMaxName) return false;
        for (size_t i = 0; i < n; ++i)
            if (b[2 + i] == 0) return false;
        return zeroFrom(b, 2 + n);
    }
    for (const ControlCode& c : kCodes) {
        if (c.code != b[0]) continue;
        if (c.product != kAnyProduct && c.product != productType) return false;
        return b[1] == c.count && zeroFrom(b, 2 + size_t{c.count});
    }
    return false;
}

} // namespace camsim
