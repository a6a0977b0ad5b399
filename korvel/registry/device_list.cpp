/*
 * Keeps the shared device pointers in a std::list under one mutex. Every accessor holds the lock
 * for its whole run, and lookups return copies of shared pointers, never references into the list.
 */
#include "korvel/registry/device_list.h"

#include <utility>

namespace korvel {

DeviceList::Devices DeviceList::snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Copies the pointers, so the caller can iterate without the lock while devices are added or
    // removed.
    return list_;
}

uint64_t DeviceList::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return list_.size();
}

// match runs with the lock held, so it must not call back into this list.
std::shared_ptr<Device> DeviceList::findFirst(const std::function<bool(const Device&)>& match) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::shared_ptr<Device>& device : list_) {
        if (match(*device)) return device;
    }
    return nullptr;
}

std::shared_ptr<Device> DeviceList::byName(const std::string& name) const {
    return findFirst([&](const Device& device) { return device.devName() == name; });
}

std::shared_ptr<Device> DeviceList::bySn(const std::string& sn) const {
    return findFirst([&](const Device& device) { return device.devSn() == sn; });
}

std::shared_ptr<Device> DeviceList::byUuid(const std::array<unsigned char, 24>& uuid) const {
    return findFirst([&](const Device& device) { return device.uuid() == uuid; });
}

bool DeviceList::containsPath(const std::wstring& devicePath) const {
    return findFirst([&](const Device& device) { return device.videoDevPath() == devicePath; }) != nullptr;
}

void DeviceList::append(std::shared_ptr<Device> device) {
    std::lock_guard<std::mutex> lock(mutex_);
    list_.push_back(std::move(device));
}

DeviceList::Devices DeviceList::takeAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Swaps in an empty list in one locked step; a device appended afterwards stays listed.
    return std::exchange(list_, {});
}

} // namespace korvel
