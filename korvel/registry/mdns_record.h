#pragma once
// Turns the TXT records of an accepted mDNS answer into camera records.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korvel/registry/mdns_parser.h"
#include "korvel/registry/net_device_record.h"

struct sockaddr;

namespace korvel {

// One usable TXT character string: a key, and the value after the first equals sign (empty when none).
struct TxtString {
    std::string_view key;
    std::string_view value;
};

// At most this many character strings are read from one TXT record.
inline constexpr size_t kMaxTxtStrings = 128;

// Splits TXT record data into its counted strings (a string running past the data ends the split) and keeps
// those that are not empty, do not start with "=" and have only printable ASCII before the first "=".
std::vector<TxtString> splitTxtStrings(std::span<const uint8_t> data);

// "a.b.c.d:port" for IPv4, "[v6]:port" for IPv6; the port part is left out when it is 0.
std::string renderSourceAddress(const sockaddr* address);

// Fills in an access-point camera's own address from where its answer came from, clears "0.0.0.0" addresses
// and sets the source IP when the answer came from one of the camera's addresses. Returns false when the
// record must be dropped: an access-point camera without an address answering from 192.168.88.10.
bool normaliseRecordAddresses(NetDeviceRecord& record, std::string_view sourceAddress);

// The record handler: logs key/value strings and stores one camera record per TXT record into `records`
// (keyed by BLE MAC). Records of other types are ignored.
void handleMdnsRecord(std::string_view sourceAddress, const MdnsResourceRecord& record,
                      std::vector<NetDeviceRecord>& records);

} // namespace korvel
