#pragma once
// Reads an mDNS datagram from the network: header, questions, then the resource records of an answer whose
// first record is named after the cameras' service. Everything here treats the datagram as hostile.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korvel/registry/mdns_wire.h"

namespace korvel {

enum class MdnsSection { Answer, Authority, Additional };

// "answer", "authority" or "additional".
const char* mdnsSectionName(MdnsSection section);

struct MdnsResourceRecord {
    MdnsSection section = MdnsSection::Answer;
    uint16_t type = 0;
    uint16_t rclass = 0;
    uint32_t ttl = 0;
    std::string name;              // labels joined by dots, with a trailing dot
    std::span<const uint8_t> data; // the record data, inside the datagram
};

using MdnsRecordSink = std::function<void(const MdnsResourceRecord&)>;

// A compression pointer may be followed this many times in one name; one more ends the name as malformed,
// which stops pointer loops.
inline constexpr int kMaxDnsNamePointers = 16;

// Reads the (possibly compressed) name at `offset` into labels and moves `offset` past it in the datagram.
// Returns false for a malformed name: truncated, a reserved label type, a pointer outside the datagram, more
// than kMaxDnsNamePointers pointers, or more than 255 bytes in wire form.
bool readDnsName(std::span<const uint8_t> datagram, size_t& offset, std::vector<std::string>* labels);

// Label-by-label comparison, ignoring ASCII case; `dottedName` may end with a dot.
bool dnsNameEquals(const std::vector<std::string>& labels, std::string_view dottedName);

// Hands the answer records, then (if all answers parsed) the authority records, then (if those all parsed)
// the additional records to `sink`, provided the first answer is named `serviceName`. Returns the number of
// records handed over.
size_t processMdnsDatagram(std::span<const uint8_t> datagram, std::string_view serviceName,
                           const MdnsRecordSink& sink);

} // namespace korvel
