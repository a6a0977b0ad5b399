/*
 * Keeps one mDNS socket per local IPv4 address. listLocalIpv4Addresses reads the interfaces that
 * are up and running. openMdnsSocket creates a non-blocking socket bound to port 5353 and ties it
 * to one address. MdnsSocketTable::refresh compares its map of handles with a fresh address list:
 * it keeps sockets whose address is still listed, opens new ones and closes the rest. The table
 * owns every handle it holds and closes them in refresh, in closeAll and in its destructor.
 */
#include "korvel/registry/mdns_sockets.h"

#include <algorithm>
#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include "korvel/log/log.h"
#include "korvel/registry/mdns_wire.h"

namespace korvel {
namespace {

bool setInt(int fd, int level, int option, int value) {
    return setsockopt(fd, level, option, &value, sizeof value) == 0;
}

// Interface aliases are reported as "eth0:1"; the index belongs to "eth0".
unsigned interfaceIndex(const char* name) {
    // Example: "eth0:1" becomes "eth0"; if_nametoindex gives 0 for an unknown name, and a 0 index
    // then skips SO_BINDTOIFINDEX.
    std::string device(name ? name : "");
    device = device.substr(0, device.find(':'));
    return if_nametoindex(device.c_str());
}

bool configureMdnsSocket(int fd, const LocalIpv4Address& local) {
    ip_mreqn membership{};
    inet_pton(AF_INET, kMdnsGroupAddress, &membership.imr_multiaddr);
    membership.imr_address = local.address;
    membership.imr_ifindex = static_cast<int>(local.interfaceIndex);

    // SO_REUSEADDR lets every socket, and other listeners, bind port 5353 at the same time; a TTL
    // of 1 keeps queries on the local link; any failure here rejects the socket.
    if (!setInt(fd, SOL_SOCKET, SO_REUSEADDR, 1) || !setInt(fd, IPPROTO_IP, IP_MULTICAST_TTL, 1) ||
        !setInt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, 1) || !setInt(fd, IPPROTO_IP, IP_MULTICAST_ALL, 0) ||
        setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) != 0 ||
        setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &membership, sizeof membership) != 0)
        return false;
    if (local.interfaceIndex != 0)
        setInt(fd, SOL_SOCKET, SO_BINDTOIFINDEX,
               static_cast<int>(local.interfaceIndex)); // best effort, see header

    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    bound.sin_port = htons(kMdnsPort);
    bound.sin_addr.s_addr = htonl(INADDR_ANY);
    // bind comes after the options because SO_REUSEADDR only affects later binds.
    if (bind(fd, reinterpret_cast<const sockaddr*>(&bound), sizeof bound) != 0) return false;
    const int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

} // namespace

std::optional<std::vector<LocalIpv4Address>> listLocalIpv4Addresses() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return std::nullopt;
    std::vector<LocalIpv4Address> addresses;
    for (const ifaddrs* ifa = list; ifa; ifa = ifa->ifa_next) {
        // Entries with no address or with another family, such as IPv6, are skipped.
        if (!ifa->ifa_addr || ifa->ifa_addr->sa_family != AF_INET) continue;
        if (!(ifa->ifa_flags & IFF_UP) || !(ifa->ifa_flags & IFF_RUNNING)) continue;
        LocalIpv4Address local;
        local.address = reinterpret_cast<const sockaddr_in*>(ifa->ifa_addr)->sin_addr;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &local.address, text, sizeof text);
        local.text = text;
        local.interfaceIndex = interfaceIndex(ifa->ifa_name);
        addresses.push_back(std::move(local));
    }
    freeifaddrs(list);
    return addresses;
}

int openMdnsSocket(const LocalIpv4Address& local) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (!configureMdnsSocket(fd, local)) {
        close(fd);
        return -1;
    }
    return fd;
}

MdnsSocketTable::~MdnsSocketTable() {
    for (const auto& [fd, entry] : entries_)
        close(fd);
}

int MdnsSocketTable::refresh() {
    return refresh(listLocalIpv4Addresses());
}

int MdnsSocketTable::refresh(const std::optional<std::vector<LocalIpv4Address>>& addresses) {
    // Every entry starts unseen; only addresses present in this list mark it seen, and unseen
    // entries are closed at the end.
    for (auto& [fd, entry] : entries_)
        entry.seen = false;
    if (!addresses) {
        KLOGE("Failed to get network adapter addresses");
        // When listing fails, the entries stay open and are counted, though they remain marked
        // unseen until the next refresh.
        return static_cast<int>(entries_.size());
    }
    for (const LocalIpv4Address& local : *addresses) {
        // Matching is by address text, so an address already held keeps its socket even if its
        // interface index has changed.
        const auto known = std::find_if(entries_.begin(), entries_.end(),
                                        [&](const auto& e) { return e.second.address == local.text; });
        if (known != entries_.end()) {
            known->second.seen = true;
            continue;
        }
        // Loopback gets no socket, even though listLocalIpv4Addresses includes it.
        if (local.text == "127.0.0.1") continue;
        const int fd = openMdnsSocket(local);
        // An address whose socket cannot be opened is skipped and tried again on the next refresh.
        if (fd < 0) continue;
        entries_[fd] = Entry{local.text, true};
        KLOGD("Local IPv4 address: %.*s", static_cast<int>(local.text.size()), local.text.data());
    }
    // Closes and removes every entry that was not seen in this listing.
    std::erase_if(entries_, [](const auto& e) {
        if (!e.second.seen) close(e.first);
        return !e.second.seen;
    });
    if (!entries_.empty())
        KLOGD("Open %d socket%s for mDNS query", static_cast<int>(entries_.size()),
              entries_.size() > 1 ? "s" : "");
    else
        KLOGE("Failed to open any client sockets");
    return static_cast<int>(entries_.size());
}

void MdnsSocketTable::closeAll() {
    for (const auto& [fd, entry] : entries_)
        close(fd);
    KLOGD("Closed socket%s", entries_.size() > 1 ? "s" : "");
    entries_.clear();
}

std::vector<int> MdnsSocketTable::sockets() const {
    std::vector<int> fds;
    for (const auto& [fd, entry] : entries_)
        fds.push_back(fd);
    return fds;
}

std::vector<std::string> MdnsSocketTable::addresses() const {
    std::vector<std::string> texts;
    for (const auto& [fd, entry] : entries_)
        texts.push_back(entry.address);
    return texts;
}

} // namespace korvel
