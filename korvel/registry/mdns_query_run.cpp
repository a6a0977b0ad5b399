/*
 * Runs one multicast scan. queryNetDeviceRecords takes a process-wide flag so that only one scan
 * runs at a time, refreshes the socket table and sends the question on every socket.
 * collectAnswers then polls those sockets and reads one datagram per ready socket per round
 * through readAnswer. readAnswer parses the datagram and passes each record to handleMdnsRecord
 * along with the sender's address. Once the flag is taken, every path clears it before returning.
 */
#include "korvel/registry/mdns_query_run.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>

#include "korvel/base/clock.h"
#include "korvel/log/log.h"
#include "korvel/registry/mdns_parser.h"
#include "korvel/registry/mdns_query.h"
#include "korvel/registry/mdns_record.h"

namespace korvel {
namespace {

std::atomic<bool> g_queryRunning{false};

// Sockets watched in one wait, as many as the platform's select() takes on the system this came from.
constexpr size_t kMaxWaitedSockets = 64;

void sendQuery(const std::vector<int>& fds) {
    const std::vector<uint8_t> query = buildMdnsQuery();
    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_port = htons(kMdnsPort);
    inet_pton(AF_INET, kMdnsGroupAddress, &group.sin_addr);
    for (int fd : fds) {
        if (sendto(fd, query.data(), query.size(), 0, reinterpret_cast<const sockaddr*>(&group),
                   sizeof group) < 0)
            KLOGE("Failed to send mDNS query: %s", std::strerror(errno));
    }
}

// Reads one datagram from a readable socket and hands its records on; returns the number of records.
size_t readAnswer(int fd, std::vector<NetDeviceRecord>& records) {
    uint8_t buffer[kMdnsMaxDatagram];
    sockaddr_storage from{};
    socklen_t fromLength = sizeof from;
    const ssize_t n = recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    // n == 0 is dropped as well, because an empty datagram has no header to parse.
    if (n <= 0) return 0; // receive errors are ignored
    const std::string source = renderSourceAddress(reinterpret_cast<const sockaddr*>(&from));
    return processMdnsDatagram(
        {buffer, static_cast<size_t>(n)}, kMdnsServiceName,
        [&](const MdnsResourceRecord& record) { handleMdnsRecord(source, record, records); });
}

size_t collectAnswers(const std::vector<int>& fds, int scanPeriod, std::vector<NetDeviceRecord>& records) {
    // Example: scanPeriod 3 gives a 1 s wait (3 / 2 in whole seconds) and a 2400 ms budget; only
    // the wait is then multiplied by Clock::timeScale().
    const auto wait = std::chrono::seconds(scanPeriod / 2);
    const auto budget = std::chrono::milliseconds(scanPeriod * 800);
    const int waitMs = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(wait * Clock::timeScale()).count());

    std::vector<pollfd> polled;
    // Sockets beyond the first 64 are sent the query but never read.
    for (size_t i = 0; i < std::min(fds.size(), kMaxWaitedSockets); ++i)
        polled.push_back({fds[i], POLLIN, 0});

    size_t handed = 0;
    const auto start = Clock::now();
    for (;;) {
        for (pollfd& p : polled)
            p.revents = 0;
        if (poll(polled.data(), polled.size(), waitMs) <= 0)
            break; // quiet for a whole wait, or the wait failed
        for (const pollfd& p : polled) {
            // Any returned event, error bits included, leads to one recvfrom.
            if (p.revents != 0) handed += readAnswer(p.fd, records);
        }
        // The budget is checked only after a poll returns, so a scan can run up to one wait past
        // it.
        if (Clock::now() - start >= budget) break;
    }
    return handed;
}

} // namespace

int queryNetDeviceRecords(MdnsSocketTable& sockets, int scanPeriod, std::vector<NetDeviceRecord>& records) {
    bool expected = false;
    if (!g_queryRunning.compare_exchange_strong(expected, true)) {
        KLOGW("scan mdns has running");
        return -1;
    }
    int result = -1;
    if (sockets.refresh() > 0) {
        const std::vector<int> fds = sockets.sockets();
        sendQuery(fds);
        const size_t handed = collectAnswers(fds, std::max(scanPeriod, kMinMdnsScanPeriod), records);
        KLOGD("Read %d records", static_cast<int>(handed));
        // The result is 0 whenever at least one socket exists, even if no answer arrives.
        result = 0;
    }
    g_queryRunning.store(false);
    KLOGD("ret = %d in mdns", result);
    return result;
}

} // namespace korvel
