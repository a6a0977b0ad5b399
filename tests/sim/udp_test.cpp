// The network personality over a real loopback socket.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "host_frames.h"
#include "korvel/base/bytes.h"
#include "sim/camera.h"
#include "sim/loopback.h"

using namespace camsim;
using namespace camsim::test;

namespace {

// A host socket connected to the camera, as the library's network link opens it.
class HostSocket {
public:
    // Connecting the UDP socket fixes its peer and makes the kernel choose a local address and
    // port. getsockname then reads these back, in host byte order, for the registration payload.
    HostSocket(const std::string& ip, uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        ::inet_pton(AF_INET, ip.c_str(), &to.sin_addr);
        ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to);
        sockaddr_in local{};
        socklen_t len = sizeof local;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &len);
        address_ = ntohl(local.sin_addr.s_addr);
        port_ = ntohs(local.sin_port);
    }
    ~HostSocket() { ::close(fd_); }
    void send(const std::vector<uint8_t>& frame) {
        ASSERT_EQ(::send(fd_, frame.data(), frame.size(), 0), (ssize_t)frame.size());
    }
    // Waits up to timeoutMs for one datagram; a timeout, a poll failure or a recv error all give
    // nothing. A datagram longer than 2048 bytes would be cut short.
    std::optional<std::vector<uint8_t>> receive(int timeoutMs = 2000) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) != 1) return std::nullopt;
        std::vector<uint8_t> buf(2048);
        const ssize_t n = ::recv(fd_, buf.data(), buf.size(), 0);
        if (n < 0) return std::nullopt;
        buf.resize(static_cast<size_t>(n));
        return buf;
    }
    // The 9-byte registration payload naming this socket.
    std::vector<uint8_t> registration(uint32_t address) const {
        // Three single bytes, a little-endian 32-bit address and a 16-bit port: 1 + 1 + 1 + 4 + 2
        // = 9 bytes.
        return korvel::ByteWriter().u8(12).u8(1).u8(0).le32(address).le16(port_).take();
    }
    uint32_t address() const { return address_; }

private:
    int fd_ = -1;
    uint32_t address_ = 0;
    uint16_t port_ = 0;
};

} // namespace

TEST(CameraUdp, RegistersAnswersAndSendsUnsolicitedToTheHost) {
    const std::string ip = freeLoopbackAddress();
    auto cam = std::make_shared<Camera>(CameraConfig{});
    ASSERT_TRUE(cam->serveUdp(ip));
    EXPECT_EQ(cam->udpPort(), 9999);
    HostSocket host(ip, 9999);

    // Registration comes first. Its answer must have the error flag clear and must carry kToken in
    // its token extension.
    host.send(hostV3(HostV3().seq(1).set(1).id(32).receiver(1).payload(host.registration(host.address()))));
    auto answer = host.receive();
    ASSERT_TRUE(answer);
    Reply r = readV3(*answer);
    EXPECT_EQ(r.seq, 1);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.token, kToken);

    // Set 8, id 99 is answered with the configured serial as the whole payload.
    host.send(hostV3(HostV3().seq(2).set(8).id(99)));
    answer = host.receive();
    ASSERT_TRUE(answer);
    EXPECT_EQ(readV3(*answer).payload,
              std::vector<uint8_t>(cam->config().serial.begin(), cam->config().serial.end()));

    // The unsolicited event reaches the same socket as a one-way frame (type 1) with id 113.
    ASSERT_TRUE(cam->sendEvent(20));
    answer = host.receive();
    ASSERT_TRUE(answer);
    r = readV3(*answer);
    EXPECT_EQ(r.frameType, 1u);
    EXPECT_EQ(r.id, 113);
}

TEST(CameraUdp, RegistrationNamingAnotherAddressIsRefused) {
    const std::string ip = freeLoopbackAddress();
    Camera cam(CameraConfig{});
    ASSERT_TRUE(cam.serveUdp(ip));
    HostSocket host(ip, 9999);
    // The payload names an address one above the socket's own, so the answer must have the error
    // flag set.
    host.send(hostV3(HostV3().set(1).id(32).receiver(1).payload(host.registration(host.address() + 1))));
    const auto answer = host.receive();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(readV3(*answer).error);
}

TEST(CameraUdp, TwoCamerasCannotShareAnAddressAndStopFreesIt) {
    const std::string ip = freeLoopbackAddress();
    Camera first(CameraConfig{});
    Camera second(CameraConfig{});
    ASSERT_TRUE(first.serveUdp(ip));
    // A second bind to the same address and port fails while the first camera holds it; stopUdp
    // releases it.
    EXPECT_FALSE(second.serveUdp(ip));
    first.stopUdp();
    EXPECT_TRUE(second.serveUdp(ip));
}

TEST(Loopback, AddressesAfterABase) {
    EXPECT_EQ(loopbackAddress("127.0.0.10", 0), "127.0.0.10");
    EXPECT_EQ(loopbackAddress("127.0.0.255", 1), "127.0.1.0");
    EXPECT_FALSE(loopbackAddress("127.255.255.255", 1));
    EXPECT_FALSE(loopbackAddress("not an address", 0));
}
