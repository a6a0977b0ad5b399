#pragma once
// What the network thread runs: the network scan plugs in here. The thread calls threadStarted() once, scan()
// for every scan request it picks up, and threadEnding() once before it exits, all on the network thread.
#include <memory>
#include <string>

namespace korvel {

class DevicesPrivate;

class NetworkScanner {
public:
    virtual ~NetworkScanner() = default;
    virtual void threadStarted() {}
    virtual void scan() = 0;
    virtual void threadEnding() {}
    // Adds the camera at a dotted IPv4 address, asked directly rather than found by a scan (caller's thread):
    // 0 when it is in the list afterwards, -1 for text that is not such an address, -3 when nothing answered
    // in time or the camera did not start.
    virtual int addByAddress(const std::string& address) {
        (void)address;
        return -1;
    }
    // True once a camera was added by address: the network thread then keeps asking it (and checking its
    // heartbeat) on every scan request, even with mDNS scans switched off.
    virtual bool hasDirectCameras() const { return false; }
};

// The scanner the registry runs: one mDNS query per scan (when scans are enabled) and one direct query per
// camera added by address, then the heartbeat check, the refresh of known network cameras (and their USB
// connections) and the adding of new ones.
std::unique_ptr<NetworkScanner> makeNetworkScanner(DevicesPrivate& registry);

} // namespace korvel
