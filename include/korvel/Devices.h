#pragma once
// The process-wide registry of connected cameras and the application's entry point: it finds cameras on USB
// (video and portable devices) and on the local network, keeps one shared Device per camera, answers lookups
// and reports arrivals and departures through one callback.
#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>

#include "korvel/Device.h"
#include "korvel/Export.h"

namespace korvel {
class DevicesPrivate;
struct DevicesInternals;
} // namespace korvel

class DevUpgrade;

class KORVEL_EXPORT Devices {
public:
    // (serial number, true for an arrival and false for a departure, the user pointer).
    using DevChangedCallback = std::function<void(std::string, bool, void*)>;

    // The registry, created on first use (thread-safe); creating it starts the detection and network threads.
    // Throws std::system_error when a thread cannot be started; no registry exists then.
    static Devices& get();

    // A copy of the list in arrival order; it does not change when cameras leave later.
    std::list<std::shared_ptr<Device>> getDevList();
    uint64_t getDevNum();
    // The first camera in arrival order whose name, serial number or UUID matches exactly; empty if none.
    std::shared_ptr<Device> getDevByName(const std::string& name);
    std::shared_ptr<Device> getDevBySn(const std::string& sn);
    std::shared_ptr<Device> getDevByUuid(const std::array<unsigned char, 24>& uuid);
    bool containDev(const std::array<unsigned char, 24>& uuid);

    // Called on a registry thread. A departure is reported while the device-list lock is held: the callback
    // must not call the lookups above when `arrived` is false. An empty function switches notices off.
    void setDevChangedCallback(DevChangedCallback fn, void* user);
    // Network scans run only when enabled (off by default).
    void setEnableMdnsScan(bool enable);
    // A network camera without heartbeat replies for this long counts as gone (20 ms resolution).
    void setNetDevHeartbeatInterval(int ms);
    // BLE MAC addresses that network scans admit; an empty list admits every camera.
    void setKiteAirWhiteList(std::list<std::string> list);
    // Requests one network scan: 0, or -1 when scanning is off (and no camera was added by address) or a
    // request is still pending.
    int startNetworkScanImmediately();
    // Adds the network camera at a dotted IPv4 address ("192.168.1.20"), for networks where multicast
    // discovery does not reach it. The camera is asked directly (the discovery question as a unicast
    // datagram to its port 5353) and joins like a scanned camera: same start-up, arrival notice, heartbeat and
    // refresh, whether or not mDNS scans are enabled, and the white list does not apply to it. The address is
    // kept: a camera that leaves (heartbeat) is added again when it answers again. Blocks the caller for up
    // to about 3 s plus the camera's start-up. Returns 0 when the camera is in the list afterwards (also when
    // it already was), -1 for text that is not an IPv4 address or a closed registry, -3 when nothing answered
    // in time or the camera did not start.
    int addNetworkCamera(const std::string& address);
    // Stops both threads and releases every camera without notices. The registry stays, empty and idle;
    // nothing restarts it. Must not be called from the device-changed callback.
    void close();

private:
    friend class DevUpgrade;
    friend struct korvel::DevicesInternals;

    explicit Devices(korvel::DevicesPrivate* d);
    ~Devices();
    Devices(const Devices&) = delete;
    Devices& operator=(const Devices&) = delete;
    static Devices* create();
    static void destroyAtExit();

    // The serial number of the camera under upgrade, whose arrivals and departures are not reported and which
    // comes up with its loop paused; an empty string clears it.
    void setUgSn(const std::string& sn);

    korvel::DevicesPrivate* d_func() { return d_ptr; }
    const korvel::DevicesPrivate* d_func() const { return d_ptr; }

    korvel::DevicesPrivate* d_ptr;
};
