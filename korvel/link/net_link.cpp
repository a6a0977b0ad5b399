/*
 * Opens a UDP socket connected to the camera and records the local address and port the kernel
 * chose, which the route messages report to the camera. The descriptor sits in an atomic. Each
 * send or receive loads it once, so a concurrent close() leaves the call with either the old
 * socket or -1.
 */
#include "korvel/link/net_link.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "korvel/log/log.h"

namespace korvel {
namespace {

int failOpen(int fd, const char* text) {
    KLOGE("%s", text);
    if (fd >= 0) ::close(fd);
    return -1;
}

} // namespace

NetLink::NetLink(uint16_t cameraPort) : cameraPort_(cameraPort) {}

NetLink::~NetLink() {
    close();
}

int NetLink::open(const std::string& sourceIp, const std::string& wiredIp, const std::string& wirelessIp) {
    // Preference is the source address, then wired, then wireless.
    const std::string& ip = !sourceIp.empty() ? sourceIp : !wiredIp.empty() ? wiredIp : wirelessIp;
    if (ip.empty()) {
        KLOGE("no valid ip");
        return -1;
    }
    KLOGD("openNet dst ip: %s", ip.c_str());
    // The previous socket is closed first, so a failed open leaves the link closed rather than on
    // the old socket.
    close();

    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) return failOpen(fd, "create socket failed");
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

    sockaddr_in dst{};
    dst.sin_family = AF_INET;
    dst.sin_port = htons(cameraPort_);
    // Connecting a UDP socket sends nothing: it fixes the peer for send and recv and binds the
    // local end that getsockname reads next.
    if (::inet_pton(AF_INET, ip.c_str(), &dst.sin_addr) != 1 ||
        ::connect(fd, reinterpret_cast<const sockaddr*>(&dst), sizeof(dst)) != 0)
        return failOpen(fd, "socket connect error");

    sockaddr_in local{};
    socklen_t localLen = sizeof(local);
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) != 0)
        return failOpen(fd, "get sock name error");

    const uint32_t address = ntohl(local.sin_addr.s_addr);
    const uint16_t port = ntohs(local.sin_port);
    KLOGD("local ip: %d.%d.%d.%d : %d, family = %d", (address >> 24) & 0xFF, (address >> 16) & 0xFF,
          (address >> 8) & 0xFF, address & 0xFF, port, local.sin_family);
    destination_ = ip;
    localAddress_ = address;
    localPort_ = port;
    // fd_ is set last, so isOpen() turns true only after the local address and port are stored.
    fd_ = fd;
    return 0;
}

void NetLink::close() {
    const int fd = fd_.exchange(-1);
    if (fd >= 0) ::close(fd);
}

int NetLink::send(const uint8_t* data, size_t len) {
    const int fd = fd_.load();
    if (fd < 0) return -1;
    const ssize_t sent = ::send(fd, data, len, MSG_NOSIGNAL);
    if (sent < 0) {
        KLOGE("send failed, ret_val = %d", static_cast<int>(sent));
        return -1;
    }
    return static_cast<int>(sent);
}

int NetLink::receive(uint8_t* buffer, size_t capacity) {
    const int fd = fd_.load();
    if (fd < 0) return -1;
    const ssize_t got = ::recv(fd, buffer, capacity, MSG_DONTWAIT);
    if (got >= 0) return static_cast<int>(got);
    // An empty queue or an interrupted read counts as "nothing yet" (0), not as an error.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
    KLOGE("recv error, error = %s", std::strerror(errno));
    return -1;
}

} // namespace korvel
