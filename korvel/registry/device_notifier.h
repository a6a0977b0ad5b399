#pragma once
// The application's device-changed callback and the serial number of the camera under upgrade, whose
// arrivals and departures are kept quiet. Both may be replaced while the registry's threads run.
#include <functional>
#include <mutex>
#include <string>

namespace korvel {

using DevChangedCallback = std::function<void(std::string, bool, void*)>;

class DeviceNotifier {
public:
    // An empty function switches notifications off.
    void setCallback(DevChangedCallback callback, void* user);
    // An empty serial number clears it.
    void setUpgradeSn(std::string sn);
    std::string upgradeSn() const;
    // True when `sn` is the upgrade serial number; a cleared (empty) one matches nothing.
    bool isUnderUpgrade(const std::string& sn) const;

    // Calls the callback with (sn, arrived, user). The callback runs without this object's lock, so it may
    // replace itself.
    void notify(const std::string& sn, bool arrived) const;

private:
    mutable std::mutex mutex_;
    DevChangedCallback callback_;
    void* user_ = nullptr;
    std::string upgradeSn_;
};

} // namespace korvel
