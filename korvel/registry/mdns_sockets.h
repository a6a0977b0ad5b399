#pragma once
// The network thread's mDNS sockets: one per IPv4 address of the host's interfaces that are up.
//
// Receiving design. On Linux a UDP socket bound to a unicast address never sees multicast datagrams, and one
// bound to the group address never sees unicast ones, yet cameras answer both to the querier and to the
// group. Each socket is therefore bound to the wildcard address on port 5353 and tied to its interface:
//   - SO_BINDTOIFINDEX: only datagrams that arrive on this interface, unicast and multicast alike; it also
//   makes
//     unicast answers prefer our socket over other wildcard listeners on 5353 (a system mDNS daemon);
//   - IP_MULTICAST_ALL off: only the groups this socket joined, not every group some socket on the host
//   joined;
//   - membership of 224.0.0.251 and IP_MULTICAST_IF on the interface address, so the query leaves from it.
// Without the interface binding (a kernel that refuses it) the sockets still work: a unicast answer reaches
// one of them, and answers are handled alike whichever socket reads them.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <netinet/in.h>

namespace korvel {

struct LocalIpv4Address {
    std::string text; // dotted decimal: interfaces report no port
    unsigned interfaceIndex = 0;
    in_addr address{};
};

// The IPv4 addresses of interfaces that are up and running (loopback included); nullopt when the system
// cannot list them.
std::optional<std::vector<LocalIpv4Address>> listLocalIpv4Addresses();

// A non-blocking UDP socket for mDNS on one interface address (see the design above); -1 if any step fails.
int openMdnsSocket(const LocalIpv4Address& local);

class MdnsSocketTable {
public:
    MdnsSocketTable() = default;
    ~MdnsSocketTable();
    MdnsSocketTable(const MdnsSocketTable&) = delete;
    MdnsSocketTable& operator=(const MdnsSocketTable&) = delete;

    // Brings the table in line with the host's addresses; returns the number of sockets.
    int refresh();
    // The same with a given address list (nullopt: listing failed, the table stays as it is).
    int refresh(const std::optional<std::vector<LocalIpv4Address>>& addresses);
    // Closes every socket and empties the table.
    void closeAll();

    // Socket handles in ascending order, and the address text of each.
    std::vector<int> sockets() const;
    std::vector<std::string> addresses() const;
    size_t size() const { return entries_.size(); }

private:
    struct Entry {
        std::string address;
        bool seen = false;
    };
    std::map<int, Entry> entries_; // ordered by socket handle
};

} // namespace korvel
