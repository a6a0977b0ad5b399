/*
 * Picks loopback IPv4 addresses: loopbackAddress does offset arithmetic on host-order values, and
 * freeLoopbackAddress probes a per-process block of addresses with a trial UDP bind.
 */
#include "sim/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

namespace camsim {
namespace {

// Binding a UDP socket and closing it at once only shows the address and port are free at this
// moment.
bool portFree(const std::string& ip, uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    ::inet_pton(AF_INET, ip.c_str(), &addr.sin_addr);
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

} // namespace

std::optional<std::string> loopbackAddress(const std::string& base, int offset) {
    in_addr addr{};
    if (::inet_pton(AF_INET, base.c_str(), &addr) != 1) return std::nullopt;
    // A negative offset wraps in unsigned arithmetic and so counts downwards; the 127 check
    // catches results that leave the range in either direction.
    const uint32_t value = ntohl(addr.s_addr) + static_cast<uint32_t>(offset);
    if ((value >> 24) != 127) return std::nullopt;
    addr.s_addr = htonl(value);
    char text[INET_ADDRSTRLEN];
    ::inet_ntop(AF_INET, &addr, text, sizeof text);
    return std::string(text);
}

std::string freeLoopbackAddress(uint16_t port) {
    static std::atomic<uint32_t> counter{0};
    // 127.64.0.0 upwards, 256 addresses per process id; the whole 127/8 is local on Linux.
    const uint32_t pid = static_cast<uint32_t>(::getpid());
    const uint32_t block = 0x7F400000u + ((pid % 0x3F00u) << 8);
    for (int attempt = 0; attempt < 254; ++attempt) {
        const uint32_t host = 1 + counter.fetch_add(1) % 254;
        in_addr addr{htonl(block + host)};
        char text[INET_ADDRSTRLEN];
        ::inet_ntop(AF_INET, &addr, text, sizeof text);
        if (portFree(text, port)) return text;
    }
    return "127.0.0.1";
}

} // namespace camsim
