#include "korvel/base/base64.h"

#include <openssl/evp.h>

namespace korvel {
namespace {
bool inAlphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}
} // namespace

std::string base64Encode(const void* data, size_t length) {
    if (length == 0) return {};
    // EVP_EncodeBlock writes a terminating zero after the text: room for it, then drop it.
    std::string text(4 * ((length + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                        static_cast<const unsigned char*>(data), static_cast<int>(length));
    text.resize(static_cast<size_t>(written));
    return text;
}

std::optional<std::vector<uint8_t>> base64Decode(std::string_view text) {
    if (text.empty()) return std::vector<uint8_t>{};
    if (text.size() % 4 != 0) return std::nullopt;
    // EVP_DecodeBlock reads "=" anywhere as a zero and skips blanks around the text; only one or two "=" at
    // the very end are padding.
    size_t padding = 0;
    while (padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;
    if (padding > 2) return std::nullopt;
    for (size_t i = 0; i < text.size() - padding; ++i)
        if (!inAlphabet(text[i])) return std::nullopt;
    std::vector<uint8_t> bytes(3 * (text.size() / 4));
    const int decoded = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                        static_cast<int>(text.size()));
    if (decoded < 0) return std::nullopt;
    // The block decoder counts the padding as decoded zero bytes.
    bytes.resize(static_cast<size_t>(decoded) - padding);
    return bytes;
}

} // namespace korvel
