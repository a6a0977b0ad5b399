/*
 * Holds the device-changed callback, its user pointer and the upgrade serial number behind one
 * mutex. notify copies the callback and the pointer under the lock and calls the copy after
 * releasing it.
 */
#include "korvel/registry/device_notifier.h"

namespace korvel {

void DeviceNotifier::setCallback(DevChangedCallback callback, void* user) {
    std::lock_guard<std::mutex> lock(mutex_);
    callback_ = std::move(callback);
    user_ = user;
}

void DeviceNotifier::setUpgradeSn(std::string sn) {
    std::lock_guard<std::mutex> lock(mutex_);
    upgradeSn_ = std::move(sn);
}

std::string DeviceNotifier::upgradeSn() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return upgradeSn_;
}

bool DeviceNotifier::isUnderUpgrade(const std::string& sn) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !upgradeSn_.empty() && sn == upgradeSn_;
}

void DeviceNotifier::notify(const std::string& sn, bool arrived) const {
    DevChangedCallback callback;
    void* user = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The copy stays valid even if setCallback replaces the stored function while the call
        // runs.
        callback = callback_;
        user = user_;
    }
    if (callback) callback(sn, arrived, user);
}

} // namespace korvel
