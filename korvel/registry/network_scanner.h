#pragma once
// What the network thread runs: the network scan plugs in here. The thread calls threadStarted() once, scan()
// for every scan request it picks up, and threadEnding() once before it exits, all on the network thread.
namespace korvel {

class NetworkScanner {
public:
    virtual ~NetworkScanner() = default;
    virtual void threadStarted() {}
    virtual void scan() = 0;
    virtual void threadEnding() {}
};

} // namespace korvel
