#pragma once
// Base64 with the standard alphabet and "=" padding (preset names on the network link).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel {

std::string base64Encode(const void* data, size_t length);
inline std::string base64Encode(std::string_view text) {
    return base64Encode(text.data(), text.size());
}
// The decoded bytes; nothing when the text is not padded Base64 (a length that is not a multiple of four,
// characters outside the alphabet, padding in the middle).
std::optional<std::vector<uint8_t>> base64Decode(std::string_view text);

} // namespace korvel
