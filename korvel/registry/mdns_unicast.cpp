/*
 * Asks one camera directly over unicast. queryCameraAt opens a private UdpSocket, sends the
 * service question to the camera's port 5353 and polls for answers until a deadline. drainAnswers
 * then reads every waiting datagram, keeps only those from the queried IPv4 address and parses
 * them into records as a scan does. A new attempt is made only while no record has been stored.
 */
#include "korvel/registry/mdns_unicast.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "korvel/base/clock.h"
#include "korvel/log/log.h"
#include "korvel/registry/mdns_parser.h"
#include "korvel/registry/mdns_query.h"
#include "korvel/registry/mdns_record.h"
#include "korvel/registry/mdns_wire.h"

namespace korvel {
namespace {

class UdpSocket {
public:
    // The socket is non-blocking from the start, so drainAnswers can read until recvfrom fails.
    UdpSocket() : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {}
    ~UdpSocket() {
        if (fd_ >= 0) close(fd_);
    }
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// Reads what is waiting on the socket; datagrams from anyone but the camera asked are dropped.
size_t drainAnswers(int fd, const in_addr& address, std::vector<NetDeviceRecord>& records) {
    size_t handed = 0;
    for (;;) {
        uint8_t buffer[kMdnsMaxDatagram];
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n =
            recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        // On this non-blocking socket, a failed read ends the drain once the queue is empty,
        // returning what was handed so far.
        if (n < 0) return handed;
        // Datagrams from any other sender, or with an unexpected address shape, are discarded
        // without being parsed.
        if (fromLength != sizeof from || from.sin_family != AF_INET || from.sin_addr.s_addr != address.s_addr)
            continue;
        const std::string source = renderSourceAddress(reinterpret_cast<const sockaddr*>(&from));
        handed += processMdnsDatagram(
            {buffer, static_cast<size_t>(n)}, kMdnsServiceName,
            [&](const MdnsResourceRecord& record) { handleMdnsRecord(source, record, records); });
    }
}

} // namespace

bool parseIpv4Address(const std::string& text, in_addr& out) {
    // inet_pton takes exactly four dotted decimal parts and nothing else.
    return !text.empty() && text.size() <= 15 && inet_pton(AF_INET, text.c_str(), &out) == 1;
}

int queryCameraAt(const in_addr& address, int waitMs, int attempts, std::vector<NetDeviceRecord>& records) {
    UdpSocket sock;
    if (sock.fd() < 0) {
        KLOGE("Failed to open a socket for a direct query: %s", std::strerror(errno));
        return -1;
    }
    sockaddr_in camera{};
    camera.sin_family = AF_INET;
    camera.sin_port = htons(kMdnsPort);
    camera.sin_addr = address;
    const std::vector<uint8_t> query = buildMdnsQuery();
    // poll waits in real time: the library-time wait is scaled once here.
    const auto realWait = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::milliseconds(waitMs) * Clock::timeScale());

    size_t handed = 0;
    // Example: attempts 3 and waitMs 500 send at most three queries; a record stored in the first
    // window ends both loops.
    for (int attempt = 0; attempt < attempts && handed == 0; ++attempt) {
        if (sendto(sock.fd(), query.data(), query.size(), 0, reinterpret_cast<const sockaddr*>(&camera),
                   sizeof camera) < 0) {
            KLOGE("Failed to send mDNS query: %s", std::strerror(errno));
            // A failed send uses up the attempt without any wait.
            continue;
        }
        const auto deadline = std::chrono::steady_clock::now() + realWait;
        while (handed == 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{sock.fd(), POLLIN, 0};
            // The +1 covers the fraction of a millisecond that duration_cast dropped from left.
            if (poll(&p, 1, static_cast<int>(left.count()) + 1) <= 0) break;
            // A readable socket may yield only foreign datagrams; the loop then polls again until
            // the deadline.
            handed += drainAnswers(sock.fd(), address, records);
        }
    }
    return static_cast<int>(handed);
}

} // namespace korvel
