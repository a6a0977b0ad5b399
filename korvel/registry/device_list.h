#pragma once
// The registry's cameras in order of arrival, behind the device-list lock. Lookups hand out further shared
// references, so a camera the application still holds outlives its removal.
#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "korvel/Device.h"

namespace korvel {

class DeviceList {
public:
    using Devices = std::list<std::shared_ptr<Device>>;

    Devices snapshot() const;
    uint64_t size() const;

    // First device in list order that `match` accepts; empty when none does.
    std::shared_ptr<Device> findFirst(const std::function<bool(const Device&)>& match) const;
    std::shared_ptr<Device> byName(const std::string& name) const;
    std::shared_ptr<Device> bySn(const std::string& sn) const;
    std::shared_ptr<Device> byUuid(const std::array<unsigned char, 24>& uuid) const;
    // Any kind of device listed under this device path.
    bool containsPath(const std::wstring& devicePath) const;

    void append(std::shared_ptr<Device> device);

    // Runs `body` with the lock held on the list itself; `body` must not call this object.
    template <class Body> decltype(auto) locked(Body&& body) {
        std::lock_guard<std::mutex> lock(mutex_);
        return body(list_);
    }
    // Takes every device out of the list; they come back in list order.
    Devices takeAll();

private:
    mutable std::mutex mutex_;
    Devices list_;
};

} // namespace korvel
