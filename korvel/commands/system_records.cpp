/*
 * Builds and reads the byte forms of the system-management fields: the IPv4 address text as a
 * 32-bit value, the 40-byte device-name request and the fixed-offset access-point block. Each
 * parser keeps its reads within the length it is given.
 */
#include "korvel/commands/system_records.h"

#include <charconv>
#include <cstring>

#include "korvel/base/bytes.h"

namespace korvel {

uint32_t ipv4FromText(std::string_view text) {
    uint32_t address = 0;
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (at == end || *at != '.') return 0;
            ++at;
        }
        unsigned value = 0;
        const auto [next, error] = std::from_chars(at, end, value, 10);
        // `next == at` rejects an empty part as in "1..2.3", and `value > 255` rejects "256"; a
        // number too large for unsigned sets `error`.
        if (error != std::errc{} || next == at || value > 255) return 0;
        address = address * 256 + value;
        at = next;
    }
    // Leftover text such as "1.2.3.4.5" or a trailing space turns the whole result into 0.
    return at == end ? address : 0;
}

std::vector<uint8_t> ipv4Payload(std::string_view text) {
    return ByteWriter(4).le32(ipv4FromText(text)).take();
}

std::vector<uint8_t> encodeDeviceName(std::string_view name) {
    if (name.size() > kDeviceNameMax) return {};
    // The length byte and seven zero bytes come first, then the name in the remaining 32 bytes;
    // with at most 31 name bytes, at least one zero byte follows it.
    return ByteWriter(kDeviceNamePayloadSize)
        .u8(static_cast<uint8_t>(name.size()))
        .zeros(7)
        .fixedText(name, kDeviceNamePayloadSize - 8)
        .take();
}

std::string decodeDeviceName(const uint8_t* payload, uint8_t length) {
    if (length < 8) return {};
    // `length - 8u` counts the name bytes that actually arrived, so a length byte that claims more
    // is cut to that count.
    const size_t n = std::min<size_t>(payload[0], length - 8u);
    return std::string(reinterpret_cast<const char*>(payload + 8), n);
}

namespace {
// The text in bytes [first, last]: up to its first zero, the byte after `last` counting as the end.
std::string textIn(const uint8_t* block, size_t first, size_t last) {
    const auto* begin = reinterpret_cast<const char*>(block + first);
    const size_t room = last - first + 1;
    const void* zero = std::memchr(begin, 0, room);
    // When no zero is found, all `room` bytes are kept; bytes 2 to 16, for example, give at most
    // 15 characters.
    return std::string(begin, zero ? static_cast<size_t>(static_cast<const char*>(zero) - begin) : room);
}
} // namespace

bool decodeWifiInfo(const uint8_t* block, size_t length, WifiInfo& info) {
    // Every offset read below lies under kApBlockSize (92), so this single length check covers all
    // of them.
    if (block == nullptr || length < kApBlockSize) return false;
    info.apState = block[1];
    info.apText1 = textIn(block, 2, 16);
    info.apWord1 = static_cast<int32_t>(getLe32(block + 18));
    info.apWord2 = static_cast<int32_t>(getLe32(block + 22));
    info.apShort = getLe16(block + 26);
    info.apText2 = textIn(block, 28, 58);
    info.apText3 = textIn(block, 60, 90);
    return true;
}

} // namespace korvel
