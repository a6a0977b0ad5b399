/*
 * Runs the camera's UDP link on a single background thread. start binds a non-blocking socket with
 * kernel receive timestamps, creates an eventfd, and registers it as the camera's outbox listener
 * so that a new outgoing frame wakes the poll. run then loops: poll, hand one datagram to the
 * camera with its arrival time, and flush the frames the camera has due. stop clears the listener
 * before joining the thread and closing both descriptors.
 */
#include "sim/udp_transport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include "korvel/log/log.h"
#include "sim/camera.h"

namespace camsim {
namespace {

// recvmsg cuts a longer datagram down to this size.
constexpr size_t kMaxDatagram = 2048;
// Upper bound of one poll, so that a frame whose delay runs out is sent without a wake-up.
constexpr int kMaxPollMs = 50;

void wake(int fd) {
    // Adds one to the eventfd counter; any pending count makes the fd readable, so the write's
    // result is not needed.
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
}

} // namespace

UdpServer::UdpServer(Camera& camera) : camera_(camera) {}

UdpServer::~UdpServer() {
    stop();
}

bool UdpServer::start(const std::string& ip, uint16_t port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (::inet_pton(AF_INET, ip.c_str(), &addr.sin_addr) != 1) {
        KLOGE("camsim: bad address %s", ip.c_str());
        return false;
    }
    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int on = 1;
    // Timestamps are enabled before bind, so every datagram carries one from the start.
    if (socket_ >= 0) ::setsockopt(socket_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Any failure goes through stop(), which closes whatever did open and sets both descriptors
    // back to -1.
    if (socket_ < 0 || wake_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        KLOGE("camsim: cannot serve %s:%u", ip.c_str(), port);
        stop();
        return false;
    }
    socklen_t len = sizeof addr;
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // The listener captures the descriptor by value, not this, so it writes to the fd that was
    // open when it was registered.
    const int wakeFd = wake_;
    camera_.setOutboxListener([wakeFd] { wake(wakeFd); });
    // running_ is set before the thread starts, so run()'s loop condition holds on its first
    // check.
    running_ = true;
    thread_ = std::thread([this] { run(); });
    return true;
}

void UdpServer::stop() {
    // The listener is cleared first, so the camera stops writing to an eventfd that is about to be
    // closed.
    camera_.setOutboxListener(nullptr);
    // exchange makes a second stop, or a stop after a failed start, skip the wake-up; only the
    // call that actually turns running off wakes the thread.
    if (running_.exchange(false)) wake(wake_);
    if (thread_.joinable()) thread_.join();
    if (socket_ >= 0) ::close(socket_);
    if (wake_ >= 0) ::close(wake_);
    socket_ = wake_ = -1;
}

int UdpServer::pollTimeoutMs() const {
    const auto due = camera_.nextFrameDue();
    if (!due) return kMaxPollMs;
    // Library time runs faster than real time under a test's time scale.
    const double libraryMs = std::chrono::duration<double, std::milli>(*due - korvel::Clock::now()).count() *
                             korvel::Clock::timeScale();
    // Rounded up and clamped to 0..kMaxPollMs: 12.3 becomes 13, and an overdue frame gives 0, so
    // poll returns at once.
    return std::clamp(static_cast<int>(std::ceil(libraryMs)), 0, kMaxPollMs);
}

// Reads one datagram with the kernel's arrival stamp, turned into library time: a test that checks the
// host's pacing must see when a frame reached the camera, not when a busy machine got round to reading it.
ssize_t UdpServer::receiveStamped(uint8_t* buf, size_t size, sockaddr_in& from,
                                  std::optional<korvel::Clock::time_point>& arrivedAt) const {
    iovec iov{buf, size};
    // Room for exactly one control message carrying a timespec, which is what SO_TIMESTAMPNS
    // delivers.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    msghdr msg{};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(socket_, &msg, 0);
    // Errors, including EAGAIN on this non-blocking socket, go back to run, which then skips the
    // datagram.
    if (n < 0) return n;
    timespec nowReal{};
    ::clock_gettime(CLOCK_REALTIME, &nowReal);
    const auto libraryNow = korvel::Clock::now();
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS) continue;
        timespec stamp{};
        std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
        const auto agoReal = std::chrono::seconds(nowReal.tv_sec - stamp.tv_sec) +
                             std::chrono::nanoseconds(nowReal.tv_nsec - stamp.tv_nsec);
        // A zero or negative age (for instance after the real-time clock stepped) leaves arrivedAt
        // empty, and the camera gets no arrival time.
        if (agoReal <= std::chrono::nanoseconds::zero()) break;
        // The real age is divided by the time scale: 4 ms ago at a scale of 0.5 becomes 8 ms
        // before library now.
        arrivedAt = libraryNow -
                    std::chrono::duration_cast<korvel::Clock::duration>(agoReal / korvel::Clock::timeScale());
    }
    return n;
}

void UdpServer::run() {
    uint8_t buf[kMaxDatagram];
    while (running_) {
        pollfd fds[2] = {{socket_, POLLIN, 0}, {wake_, POLLIN, 0}};
        // A failed poll, such as one interrupted by a signal, goes straight round the loop without
        // acting on stale revents.
        if (::poll(fds, 2, pollTimeoutMs()) < 0) continue;
        if (fds[1].revents & POLLIN) {
            uint64_t count;
            // Reading the eventfd resets its counter, so it stops being readable until the next
            // wake.
            [[maybe_unused]] const ssize_t n = ::read(wake_, &count, sizeof count);
        }
        // Only one datagram is read per pass; any others keep the socket readable, so the next
        // poll returns at once.
        if (fds[0].revents & POLLIN) {
            sockaddr_in from{};
            std::optional<korvel::Clock::time_point> arrivedAt;
            const ssize_t n = receiveStamped(buf, sizeof buf, from, arrivedAt);
            if (n >= 0)
                camera_.receiveFromHost(buf, static_cast<size_t>(n),
                                        HostEndpoint{ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)},
                                        arrivedAt);
        }
        // Runs on every pass, including after a poll timeout, which is how a frame whose delay ran
        // out gets sent.
        sendDueFrames();
    }
}

void UdpServer::sendDueFrames() {
    while (auto frame = camera_.takeFrameForHost()) {
        // Nobody has spoken to the camera yet: there is no one to send to.
        const auto host = camera_.hostEndpoint();
        // The frame has already been taken, so a frame produced before any host has spoken is
        // dropped, not kept for later.
        if (!host) continue;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(host->address);
        to.sin_port = htons(host->port);
        ::sendto(socket_, frame->data(), frame->size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
}

} // namespace camsim
