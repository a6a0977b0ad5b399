#pragma once
// The state behind Devices: the device list with its lock, the task flags with theirs, the application's
// settings, and the two threads that keep the list current (detection, network).
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "korvel/platform/platform.h"
#include "korvel/registry/detection_thread.h"
#include "korvel/registry/device_list.h"
#include "korvel/registry/device_notifier.h"
#include "korvel/registry/device_starter.h"
#include "korvel/registry/net_scan_rules.h"
#include "korvel/registry/network_scanner.h"
#include "korvel/registry/network_thread.h"
#include "korvel/registry/registry_tasks.h"
#include "korvel/registry/usb_detection.h"

class Devices;

namespace korvel {

inline constexpr int kDefaultScanPeriod = 5;

class DevicesPrivate {
public:
    // What the registry is built from; an empty member takes the real one.
    struct Parts {
        std::shared_ptr<DeviceStarter> starter;
        std::function<std::unique_ptr<NetworkScanner>(DevicesPrivate&)> makeScanner;
        // The host whose devices the detection passes list (asked again every pass).
        std::function<std::shared_ptr<platform::Platform>()> host;
    };

    explicit DevicesPrivate(Parts parts = {});
    // Closes.
    ~DevicesPrivate();
    DevicesPrivate(const DevicesPrivate&) = delete;
    DevicesPrivate& operator=(const DevicesPrivate&) = delete;

    // Starts the detection thread, then the network thread. When one cannot be started, whatever did start is
    // stopped again and std::system_error propagates.
    void start();
    // Stops the detection thread (its current pass finishes first), then the network thread (a scan in
    // progress finishes first), then closes and unlists every device without notifying. Threads already ended
    // are not waited for again; nothing restarts them.
    void close();

    // A scan request from the application or the detection thread: 0, or -1 when scanning is off or a request
    // is still pending.
    int requestNetworkScan();
    // Devices::addNetworkCamera: -1 once the registry is closed.
    int addNetworkCamera(const std::string& address);
    void setHeartbeatIntervalMs(int ms) { heartbeatLimit = heartbeatLimitFromMs(ms); }
    void setWhiteList(std::list<std::string> list);
    std::list<std::string> whiteList() const;

    Devices* q = nullptr;
    RegistryTasks tasks;
    std::atomic<bool> mdnsScanEnabled{false};
    DeviceList devices;
    DeviceNotifier notifier;
    // Detection passes per network scan; also the mDNS listening budget.
    std::atomic<int> scanPeriod{kDefaultScanPeriod};
    // Heartbeat ticks after which a network camera counts as gone.
    std::atomic<int> heartbeatLimit{kDefaultNetHeartbeatLimit};
    const std::shared_ptr<DeviceStarter> starter;

private:
    std::atomic<bool> closed_{false};
    mutable std::mutex whiteListMutex_;
    std::list<std::string> whiteList_;
    const std::function<std::shared_ptr<platform::Platform>()> host_;
    std::unique_ptr<NetworkScanner> scanner_;
    UsbDetection usb_;
    // Declared last: the threads stop before anything they use goes away.
    DetectionThread detection_;
    NetworkThread network_;
};

} // namespace korvel
