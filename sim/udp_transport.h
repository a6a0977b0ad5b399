#pragma once
// The network personality: one UDP socket on a loopback address, served by its own thread. Each datagram is
// one host frame; the camera's frames go to the host that last sent one.
#include <netinet/in.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include "korvel/base/clock.h"

namespace camsim {

class Camera;

class UdpServer {
public:
    explicit UdpServer(Camera& camera);
    ~UdpServer(); // stops the thread
    UdpServer(const UdpServer&) = delete;
    UdpServer& operator=(const UdpServer&) = delete;

    // Binds ip:port (port 0: any free port) and starts serving; false when the address cannot be bound.
    bool start(const std::string& ip, uint16_t port);
    void stop();
    uint16_t port() const { return port_; }

private:
    void run();
    ssize_t receiveStamped(uint8_t* buf, size_t size, sockaddr_in& from,
                           std::optional<korvel::Clock::time_point>& arrivedAt) const;
    void sendDueFrames();
    int pollTimeoutMs() const;

    Camera& camera_;
    int socket_ = -1;
    int wake_ = -1; // eventfd: the outbox got a frame, or stop was asked
    uint16_t port_ = 0;
    std::atomic<bool> running_{false};
    std::thread thread_;
};

} // namespace camsim
