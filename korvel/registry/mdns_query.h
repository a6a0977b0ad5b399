#pragma once
// The one question the host asks: which cameras offer the service.
#include <cstdint>
#include <string_view>
#include <vector>

#include "korvel/registry/mdns_wire.h"

namespace korvel {

// Encodes a dotted name as DNS labels ending in the root label; a trailing dot is dropped. Returns an empty
// vector when a label is empty or longer than 63 bytes.
std::vector<uint8_t> encodeDnsName(std::string_view dottedName);

// ID 0, flags 0, one question: the name, type PTR, class IN without the unicast-response bit (the sockets are
// bound to port 5353, so multicast answers reach them).
std::vector<uint8_t> buildMdnsQuery(std::string_view serviceName = kMdnsServiceName);

} // namespace korvel
