/*
 * Upper-cases ASCII letters without consulting the locale and formats byte buffers as upper-case
 * hexadecimal.
 */
#include "korvel/base/text.h"

namespace korvel {

std::string toUpperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

std::string hexUpper(const unsigned char* data, size_t len) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(len * 2);
    for (size_t i = 0; i < len; ++i) {
        // The high nibble comes first, so byte 0x0A gives "0A" and the output is always exactly 2
        // * len characters.
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 0x0F];
    }
    return out;
}

} // namespace korvel
