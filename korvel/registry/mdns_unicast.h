#pragma once
// Asking one camera directly: the service question sent as a unicast datagram to the camera's mDNS port.
// Networks that block multicast, or put cameras on another subnet, still carry it; the answer goes through
// the same parser and record rules as a scan's.
#include <string>
#include <vector>

#include <netinet/in.h>

#include "korvel/registry/net_device_record.h"

namespace korvel {

// Parses a dotted IPv4 address ("192.168.1.20"); false for anything else (names, IPv6, trailing text).
bool parseIpv4Address(const std::string& text, in_addr& out);

// Sends the question to address:5353 from a fresh socket, up to `attempts` times, waiting `waitMs` (on the
// clock seam's scale) for answers after each. Only datagrams from `address` count. Returns the number of
// records stored in `records`, or -1 when no socket could be opened.
int queryCameraAt(const in_addr& address, int waitMs, int attempts, std::vector<NetDeviceRecord>& records);

} // namespace korvel
