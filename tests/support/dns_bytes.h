#pragma once
// Helpers for writing DNS datagrams by hand in tests (host parser and camsim alike): byte lists are
// concatenated, texts become their bytes.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::test {

using Bytes = std::vector<uint8_t>;

inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes text(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// One TXT character string: its length byte, then its bytes.
inline Bytes txtString(std::string_view s) {
    return cat({{static_cast<uint8_t>(s.size())}, text(s)});
}

// "_quen_mdns._tcp.local" as labels: 10 "_quen_mdns" 4 "_tcp" 5 "local" 0 (23 bytes).
inline Bytes serviceLabels() {
    return cat({{10}, text("_quen_mdns"), {4}, text("_tcp"), {5}, text("local"), {0}});
}

// A response header: ID 0, flags 0x8400, no questions, the given record counts.
inline Bytes responseHeader(uint8_t answers, uint8_t authority = 0, uint8_t additional = 0) {
    return {0x00, 0x00, 0x84, 0x00, 0x00, 0x00, 0x00, answers, 0x00, authority, 0x00, additional};
}

// Type, class IN, TTL 120 and the data length of a record whose data follows.
inline Bytes recordFields(uint8_t type, size_t dataLength) {
    return {0x00,
            type,
            0x00,
            0x01,
            0x00,
            0x00,
            0x00,
            0x78,
            static_cast<uint8_t>(dataLength >> 8),
            static_cast<uint8_t>(dataLength)};
}

// A TXT record named after the service whose data is `txt`.
inline Bytes serviceTxtRecord(const Bytes& txt) {
    return cat({serviceLabels(), recordFields(16, txt.size()), txt});
}

} // namespace korvel::test
