#pragma once
// What the network thread runs: the network scan plugs in here. The thread calls threadStarted() once, scan()
// for every scan request it picks up, and threadEnding() once before it exits, all on the network thread.
#include <memory>

namespace korvel {

class DevicesPrivate;

class NetworkScanner {
public:
    virtual ~NetworkScanner() = default;
    virtual void threadStarted() {}
    virtual void scan() = 0;
    virtual void threadEnding() {}
};

// The scanner the registry runs: one mDNS query per scan, then the heartbeat check, the refresh of known
// network cameras (and their USB connections) and the adding of new ones.
std::unique_ptr<NetworkScanner> makeNetworkScanner(DevicesPrivate& registry);

} // namespace korvel
