#pragma once
// Fixed numbers of the cameras' multicast DNS announcements.
#include <cstdint>
#include <string_view>

namespace korvel {

inline constexpr std::string_view kMdnsServiceName = "_quen_mdns._tcp.local.";
inline constexpr const char* kMdnsGroupAddress = "224.0.0.251";
inline constexpr uint16_t kMdnsPort = 5353;

inline constexpr uint16_t kDnsTypePtr = 12;
inline constexpr uint16_t kDnsTypeTxt = 16;
inline constexpr uint16_t kDnsClassIn = 1;

inline constexpr size_t kDnsHeaderSize = 12;
// Largest datagram read from an mDNS socket.
inline constexpr size_t kMdnsMaxDatagram = 2048;

} // namespace korvel
