#pragma once
// A simulated camera that leaves the bus when it reboots and comes back in its new program: on every reboot
// of its upgrade system the camera is unplugged from the platform and, after a delay of library time, plugged
// in again under the same path with the same identity and sandbox. In its updater the camera's extension unit
// is the upgrade system's; in its main system it is the camera's own. An upgrade mode request the main system
// accepts reboots the camera into its updater.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "sim/camera.h"
#include "sim/sim_platform.h"
#include "sim/upgrade_system.h"
#include "sim/upgrade_system_helper.h"

namespace camsim {

class RebootReplug {
public:
    // Plugs the camera in (in the system's current mode) and returns once it is on the bus.
    RebootReplug(std::shared_ptr<SimPlatform> platform, std::shared_ptr<Camera> camera,
                 std::shared_ptr<UpgradeSystem> system, std::shared_ptr<UpgradeSystemHelper> helper,
                 long long replugDelayMs);
    ~RebootReplug();
    RebootReplug(const RebootReplug&) = delete;
    RebootReplug& operator=(const RebootReplug&) = delete;

    const std::wstring& path() const { return path_; }
    // Reboots finished so far (the camera is back on the bus after each).
    int reboots() const;

private:
    void run();
    void plugIn(CameraMode mode);

    std::shared_ptr<SimPlatform> platform_;
    std::shared_ptr<Camera> camera_;
    std::shared_ptr<UpgradeSystem> system_;
    std::shared_ptr<UpgradeSystemHelper> helper_;
    const long long delayMs_;
    std::wstring path_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<CameraMode> pending_;
    int done_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace camsim
