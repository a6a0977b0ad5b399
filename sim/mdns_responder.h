#pragma once
// The simulated camera's mDNS announcer: it answers the host's question for "_quen_mdns._tcp.local." with a
// TXT record of three JSON strings, both to the querier and to the group, on one interface. Written from the
// camera's side with its own small DNS encoder, so that it cross-checks the host's parser.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>

namespace camsim {

// What a camera tells about itself.
struct MdnsIdentity {
    std::string deviceName = "camsim";
    std::string bleMac;
    std::string wifiMac = "00:00:00:00:00:00";
    std::string wifiMode = "station";
    std::string wiredIp = "0.0.0.0";
    std::string wirelessIp = "0.0.0.0";
    std::string ssid;
    int connApp = 0;
    int connMonitor = 0;
    int batteryLevel = 100;
    bool swivel = false;
    bool popUp = false;
    bool charging = false;
    int deviceType = 0;
    int deviceFlags = 0;
    int productType = 1;
    int productFlags = 0;
    // Cameras send names as hexadecimal digits so that any bytes fit in the JSON of a TXT string.
    bool hexNames = true;
};

// The TXT strings: the network group (led by "wifi_mac"), the device group ("device_name") and the product
// group ("device_type").
std::vector<std::string> announcementStrings(const MdnsIdentity& identity);

// The whole answer datagram; empty when a string does not fit in 255 bytes.
std::vector<uint8_t> encodeAnnouncement(const MdnsIdentity& identity);

// True for a well-formed query (not a response) with a question for the service, type PTR or ANY, class IN.
bool asksForService(std::span<const uint8_t> datagram);

class MdnsResponder {
public:
    // Serves on the interface that holds `interfaceAddress` (dotted IPv4), answering the querier and the
    // group. With `directOnly` it binds that address itself and answers only the querier: a host that asks
    // the camera by its address needs no multicast, so each loopback camera (127.0.0.x) can answer on its own
    // address without root.
    MdnsResponder(MdnsIdentity identity, std::string interfaceAddress, bool directOnly = false);
    ~MdnsResponder();
    MdnsResponder(const MdnsResponder&) = delete;
    MdnsResponder& operator=(const MdnsResponder&) = delete;

    // Opens the socket on port 5353 and starts answering; false when the socket cannot be set up.
    bool start();
    void stop();

    // Changes take effect from the next answer. A name or MAC that would not fit is refused (false).
    bool setDeviceName(const std::string& name);
    bool setBleMac(const std::string& mac);
    MdnsIdentity identity() const;

    // A silent camera receives queries but does not answer.
    void setAnswering(bool answering) { answering_ = answering; }
    int answersSent() const { return answersSent_; }

private:
    bool update(const MdnsIdentity& identity);
    void serve();
    void answer(const sockaddr_in& querier);

    bool openDirect();
    bool openOnInterface();

    const std::string interfaceAddress_;
    const bool directOnly_;
    mutable std::mutex mutex_;
    MdnsIdentity identity_;
    std::vector<uint8_t> announcement_;
    int socket_ = -1;
    int wake_ = -1; // eventfd that ends the serving thread's wait
    std::thread thread_;
    std::atomic<bool> answering_{true};
    std::atomic<int> answersSent_{0};
};

} // namespace camsim
