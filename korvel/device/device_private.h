#pragma once
// The state behind a Device: identity learnt at start-up, the finder's record, counters of the loop, local
// resource paths and the caches and callbacks of DeviceState.
#include <array>
#include <atomic>
#include <string>

#include "korvel/Device.h"
#include "korvel/device/device_state.h"
#include "korvel/device/identity.h"

namespace korvel {

class DevicePrivate {
public:
    DevicePrivate(Device* q, const DeviceId& id);
    ~DevicePrivate();
    DevicePrivate(const DevicePrivate&) = delete;
    DevicePrivate& operator=(const DevicePrivate&) = delete;

    // Stops the link's work and clears `inited`; safe to call more than once.
    void close();

    // The stored product type, derived from the device information while it is unknown.
    int resolveProductType();
    // The device path as 8-bit text (filled on first use).
    const std::string& narrowDevPath();

    Device* const q;
    std::atomic<bool> inited{false};
    std::atomic<int> mode;

    // Identity, written by the start-up exchange before the device is listed.
    std::string devName;
    Uuid uuid{};
    std::string version;
    std::string newFwVersion;
    std::string modelCode;
    Device::DevInfo info;
    std::string serial;
    std::atomic<int> sysType{Device::DevSysTypeUnknown};

    DeviceId id;

    std::atomic<int> stateCnt{0};
    int keepAliveCnt = 0;
    int audioAttempts = 0;
    int upgradeNeededState = -1;
    std::array<std::string, Device::kResMaxNum> miniPaths;
    std::array<std::string, Device::kResMaxNum> paths;

    std::atomic<int> productType;
    int protoVer = 0;

    DeviceState state;
};

// Internal access to a Device's private part (the registry and the upgrade flow use it).
struct DeviceInternals {
    static DevicePrivate* of(Device& device) { return device.d_func(); }
    static const DevicePrivate* of(const Device& device) { return device.d_func(); }
};

} // namespace korvel
