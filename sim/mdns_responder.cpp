/*
 * Answers mDNS service queries for one simulated camera with a prebuilt TXT-record datagram.
 * readQuestionName and asksForService parse incoming queries, and announcementStrings and
 * encodeAnnouncement build the reply, which update stores together with the identity under mutex_.
 * start opens one socket and runs serve on a thread. With directOnly that socket is bound to the
 * camera's own address; otherwise it joins the multicast group on an interface. serve polls that
 * socket and an eventfd, and stop writes the eventfd, joins the thread and closes both
 * descriptors. answer copies the stored datagram under the lock and sends it after releasing it.
 */
#include "sim/mdns_responder.h"

#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace camsim {
namespace {

constexpr uint16_t kPort = 5353;
constexpr const char* kGroup = "224.0.0.251";
// putServiceName writes these as length-prefixed labels (10 "_quen_mdns", 4 "_tcp", 5 "local") and
// then a zero byte, 23 bytes in all.
constexpr const char* kServiceLabels[] = {"_quen_mdns", "_tcp", "local"};
constexpr uint16_t kTypeTxt = 16;
constexpr uint16_t kTypePtr = 12;
constexpr uint16_t kTypeAny = 255;
constexpr uint16_t kClassIn = 1;
constexpr uint32_t kAnswerTtl = 120;

// Each byte becomes two lowercase hex digits, so a name of n bytes grows to 2n characters; byte
// 0x0a gives "0a". The buffer holds the two digits plus the terminator snprintf writes.
std::string hexText(const std::string& bytes) {
    std::string hex;
    char digits[3];
    for (unsigned char c : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", c);
        hex += digits;
    }
    return hex;
}

void putU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

uint16_t getU16(std::span<const uint8_t> d, size_t at) {
    return static_cast<uint16_t>((d[at] << 8) | d[at + 1]);
}

void putServiceName(std::vector<uint8_t>& out) {
    for (const char* label : kServiceLabels) {
        const std::string_view text(label);
        out.push_back(static_cast<uint8_t>(text.size()));
        out.insert(out.end(), text.begin(), text.end());
    }
    out.push_back(0);
}

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameLabel(std::span<const uint8_t> d, size_t at, size_t length, std::string_view label) {
    if (length != label.size()) return false;
    for (size_t i = 0; i < length; ++i) {
        if (lower(static_cast<char>(d[at + i])) != label[i]) return false;
    }
    return true;
}

// Reads a question name at `pos` (compression pointers allowed, at most 16), compares it with the service
// name and moves `pos` past it. False for a malformed name.
bool readQuestionName(std::span<const uint8_t> d, size_t& pos, bool& isService) {
    // at follows the name through its pointers, and resume remembers where the question goes on
    // after the first pointer. label counts the labels read, so a name longer than the service's
    // three still parses but is not the service.
    size_t at = pos;
    size_t resume = 0;
    int pointers = 0;
    size_t label = 0;
    isService = true;
    for (;;) {
        if (at >= d.size()) return false;
        const uint8_t length = d[at];
        // Top bits 11 mark a compression pointer whose 14-bit offset counts from the start of the
        // message, so bytes C0 0C jump to offset 12, the first question.
        if ((length & 0xC0) == 0xC0) {
            if (at + 1 >= d.size() || ++pointers > 16) return false;
            // Only the first pointer sets resume, because the question's own bytes end two bytes
            // after it; any later pointers lie inside the referenced name.
            if (pointers == 1) resume = at + 2;
            at = static_cast<size_t>(((length & 0x3F) << 8) | d[at + 1]);
            continue;
        }
        if ((length & 0xC0) != 0 || at + 1 + length > d.size()) return false;
        if (length == 0) {
            // The name is the service only when all three labels matched and no fourth label came
            // before the terminator.
            isService = isService && label == std::size(kServiceLabels);
            pos = pointers > 0 ? resume : at + 1;
            return true;
        }
        isService = isService && label < std::size(kServiceLabels) &&
                    sameLabel(d, at + 1, length, kServiceLabels[label]);
        ++label;
        at += 1u + length;
    }
}

} // namespace

std::vector<std::string> announcementStrings(const MdnsIdentity& id) {
    using nlohmann::json;
    const auto name = [&](const std::string& text) { return id.hexNames ? hexText(text) : text; };
    const json network = {{"wifi_mac", id.wifiMac},        {"wifi_mode", id.wifiMode},
                          {"wired_ip", id.wiredIp},        {"wireless_ip", id.wirelessIp},
                          {"ssid", name(id.ssid)},         {"conn_app", id.connApp},
                          {"conn_monitor", id.connMonitor}};
    const json device = {{"device_name", name(id.deviceName)},
                         {"ble_mac", id.bleMac},
                         {"battery_level", id.batteryLevel},
                         {"swivel", id.swivel},
                         {"pop_up", id.popUp},
                         {"charging", id.charging}};
    const json product = {{"device_type", id.deviceType},
                          {"device_flags", id.deviceFlags},
                          {"product_type", id.productType},
                          {"product_flags", id.productFlags}};
    return {network.dump(), device.dump(), product.dump()};
}

std::vector<uint8_t> encodeAnnouncement(const MdnsIdentity& identity) {
    std::vector<uint8_t> txt;
    for (const std::string& s : announcementStrings(identity)) {
        // A TXT string's length is a single byte, so any string of 256 bytes or more makes the
        // whole answer empty, which update treats as a refusal.
        if (s.size() > 255) return {};
        txt.push_back(static_cast<uint8_t>(s.size()));
        txt.insert(txt.end(), s.begin(), s.end());
    }
    std::vector<uint8_t> out;
    putU16(out, 0);      // ID
    putU16(out, 0x8400); // response, authoritative
    putU16(out, 0);      // questions
    putU16(out, 1);      // answers
    putU16(out, 0);      // authority
    putU16(out, 0);      // additional
    putServiceName(out);
    putU16(out, kTypeTxt);
    putU16(out, kClassIn);
    // The 32-bit TTL goes out as two big-endian halves: 120 gives 00 00 and then 00 78.
    putU16(out, static_cast<uint16_t>(kAnswerTtl >> 16));
    putU16(out, static_cast<uint16_t>(kAnswerTtl));
    putU16(out, static_cast<uint16_t>(txt.size()));
    out.insert(out.end(), txt.begin(), txt.end());
    return out;
}

bool asksForService(std::span<const uint8_t> d) {
    // The top bit of byte 2 is the DNS QR flag, and when it is set the datagram is a response,
    // which is never answered.
    if (d.size() < 12 || (d[2] & 0x80) != 0) return false; // too short, or a response
    const uint16_t questions = getU16(d, 4);
    size_t pos = 12;
    bool asked = false;
    // Every question is parsed even after a match, so a malformed later question still makes the
    // whole query false.
    for (uint16_t i = 0; i < questions; ++i) {
        bool isService = false;
        if (!readQuestionName(d, pos, isService) || pos + 4 > d.size()) return false;
        const uint16_t type = getU16(d, pos);
        const uint16_t qclass = getU16(d, pos + 2) & 0x7FFF; // the top bit asks for a unicast answer
        pos += 4;
        asked = asked || (isService && (type == kTypePtr || type == kTypeAny) && qclass == kClassIn);
    }
    return asked;
}

MdnsResponder::MdnsResponder(MdnsIdentity identity, std::string interfaceAddress, bool directOnly)
    : interfaceAddress_(std::move(interfaceAddress)), directOnly_(directOnly) {
    update(identity);
}

MdnsResponder::~MdnsResponder() {
    stop();
}

// The encoding is done outside the lock, then identity_ and announcement_ are replaced together
// under it, so an answer never sends a datagram built from a different identity. On failure both
// keep their previous values.
bool MdnsResponder::update(const MdnsIdentity& identity) {
    std::vector<uint8_t> encoded = encodeAnnouncement(identity);
    if (encoded.empty()) return false;
    std::lock_guard lock(mutex_);
    identity_ = identity;
    announcement_ = std::move(encoded);
    return true;
}

bool MdnsResponder::setDeviceName(const std::string& name) {
    MdnsIdentity changed = identity();
    changed.deviceName = name;
    return update(changed);
}

bool MdnsResponder::setBleMac(const std::string& mac) {
    MdnsIdentity changed = identity();
    changed.bleMac = mac;
    return update(changed);
}

MdnsIdentity MdnsResponder::identity() const {
    std::lock_guard lock(mutex_);
    return identity_;
}

// A second start while the thread is serving returns true without opening anything. On a failed
// open, stop closes whatever descriptors were opened, since no thread is running yet.
bool MdnsResponder::start() {
    if (thread_.joinable()) return true;
    if (!(directOnly_ ? openDirect() : openOnInterface())) {
        stop();
        return false;
    }
    thread_ = std::thread([this] { serve(); });
    return true;
}

bool MdnsResponder::openDirect() {
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    bound.sin_port = htons(kPort);
    if (inet_pton(AF_INET, interfaceAddress_.c_str(), &bound.sin_addr) != 1) return false;
    socket_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    wake_ = eventfd(0, EFD_CLOEXEC);
    const int on = 1;
    return socket_ >= 0 && wake_ >= 0 && setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
           bind(socket_, reinterpret_cast<const sockaddr*>(&bound), sizeof bound) == 0;
}

bool MdnsResponder::openOnInterface() {
    ip_mreqn membership{};
    if (inet_pton(AF_INET, kGroup, &membership.imr_multiaddr) != 1 ||
        inet_pton(AF_INET, interfaceAddress_.c_str(), &membership.imr_address) != 1)
        return false;
    socket_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    wake_ = eventfd(0, EFD_CLOEXEC);
    const int on = 1;
    const int off = 0;
    const int ttl = 1; // answers never leave the link
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    bound.sin_port = htons(kPort);
    // Binding the wildcard address lets group datagrams arrive, and SO_REUSEADDR lets several
    // responders bind port 5353.
    bound.sin_addr.s_addr = htonl(INADDR_ANY);
    // Turning IP_MULTICAST_ALL off limits delivery to the groups joined on this socket. Turning
    // loopback on lets listeners on this machine hear the group answer.
    const bool ready =
        socket_ >= 0 && wake_ >= 0 && setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
        setsockopt(socket_, IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof off) == 0 &&
        setsockopt(socket_, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) == 0 &&
        setsockopt(socket_, IPPROTO_IP, IP_MULTICAST_LOOP, &on, sizeof on) == 0 &&
        setsockopt(socket_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) == 0 &&
        setsockopt(socket_, IPPROTO_IP, IP_MULTICAST_IF, &membership, sizeof membership) == 0 &&
        bind(socket_, reinterpret_cast<const sockaddr*>(&bound), sizeof bound) == 0;
    return ready;
}

// Writing 1 to the eventfd wakes serve's poll. The join comes before the close so the thread never
// polls a closed descriptor, and resetting both to -1 makes a second call, such as the
// destructor's after an explicit stop, do nothing.
void MdnsResponder::stop() {
    if (thread_.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(wake_, &one, sizeof one);
        thread_.join();
    }
    if (socket_ >= 0) close(socket_);
    if (wake_ >= 0) close(wake_);
    socket_ = wake_ = -1;
}

void MdnsResponder::serve() {
    pollfd watched[2] = {{socket_, POLLIN, 0}, {wake_, POLLIN, 0}};
    uint8_t buffer[2048];
    for (;;) {
        if (poll(watched, 2, -1) < 0) continue;
        // The wake descriptor is checked first, so stop ends the loop even while queries are
        // waiting.
        if (watched[1].revents != 0) return;
        if (watched[0].revents == 0) continue;
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n = recvfrom(socket_, buffer, sizeof buffer, MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &fromLength);
        // A silent responder still reads each datagram, so the socket queue keeps draining.
        if (n > 0 && answering_ && asksForService({buffer, static_cast<size_t>(n)})) answer(from);
    }
}

void MdnsResponder::answer(const sockaddr_in& querier) {
    std::vector<uint8_t> datagram;
    {
        std::lock_guard lock(mutex_);
        datagram = announcement_;
    }
    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_port = htons(kPort);
    inet_pton(AF_INET, kGroup, &group.sin_addr);
    sendto(socket_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&querier),
           sizeof querier);
    if (!directOnly_)
        sendto(socket_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&group),
               sizeof group);
    // This counts answered queries, not datagrams: off directOnly one query sends two datagrams
    // but adds one.
    ++answersSent_;
}

} // namespace camsim
