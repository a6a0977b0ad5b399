#pragma once
// The network link: one non-blocking UDP socket connected to the camera's port, one frame per datagram.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace korvel {

constexpr uint16_t kCameraUdpPort = 9999;

class NetLink {
public:
    // The port is the camera's; tests point it at a peer on an ephemeral loopback port.
    explicit NetLink(uint16_t cameraPort = kCameraUdpPort);
    ~NetLink();
    NetLink(const NetLink&) = delete;
    NetLink& operator=(const NetLink&) = delete;

    // Connects to the first non-empty address of the three. 0 or -1.
    int open(const std::string& sourceIp, const std::string& wiredIp, const std::string& wirelessIp);
    void close();
    bool isOpen() const { return fd_.load() >= 0; }
    // The socket, for the loop to wait on; -1 when closed.
    int fd() const { return fd_.load(); }

    // One datagram: the byte count sent, or -1 (logged) on error or without a socket.
    int send(const uint8_t* data, size_t len);
    // One datagram if one is waiting: its length, 0 when none is, -1 (logged) on error or without a socket.
    int receive(uint8_t* buffer, size_t capacity);

    // The local end after connecting: IPv4 address with the first octet most significant, and the port.
    uint32_t localAddress() const { return localAddress_.load(); }
    uint16_t localPort() const { return localPort_.load(); }
    const std::string& destination() const { return destination_; }

private:
    const uint16_t cameraPort_;
    std::atomic<int> fd_{-1};
    std::atomic<uint32_t> localAddress_{0};
    std::atomic<uint16_t> localPort_{0};
    std::string destination_;
};

} // namespace korvel
