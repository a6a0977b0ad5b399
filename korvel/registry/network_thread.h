#pragma once
// The registry's network thread: every 200 ms it looks at the task flags, runs a scan when one is requested
// and leaves on the stop request.
#include <thread>

#include "korvel/registry/network_scanner.h"
#include "korvel/registry/registry_tasks.h"

namespace korvel {

inline constexpr int kNetworkTaskPeriodMs = 200;

class NetworkThread {
public:
    NetworkThread(RegistryTasks& tasks, NetworkScanner& scanner) : tasks_(tasks), scanner_(scanner) {}
    ~NetworkThread() { stop(); }
    NetworkThread(const NetworkThread&) = delete;
    NetworkThread& operator=(const NetworkThread&) = delete;

    // Throws std::system_error when the thread cannot be started.
    void start();
    // Posts the stop request and waits for the thread; a scan in progress finishes first. Safe to repeat.
    void stop();
    bool joinable() const { return thread_.joinable(); }

private:
    void run();

    RegistryTasks& tasks_;
    NetworkScanner& scanner_;
    std::thread thread_;
};

} // namespace korvel
