#pragma once
// A simulated camera that leaves the bus when it reboots and comes back in its new program: on every reboot
// of its upgrade system the camera is unplugged from the platform and, after a delay of library time, plugged
// in again with the same identity and sandbox, on the link its new program comes up on. On USB it keeps its
// device path; in its updater the camera's extension unit is the upgrade system's, in its main system the
// camera's own. On MTP it offers the storage of its new program (a folder of its sandbox) under a new
// identifier. An upgrade mode request the main system accepts reboots the camera into its updater. Each boot
// sets the identity the camera answers with: the installed image's version and, on MTP, the system type
// (1 main system, 2 upgrade system).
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
    // Plugs the camera in (in the system's current mode, the main system on `homeLink`) and returns once it
    // is on the bus.
    RebootReplug(std::shared_ptr<SimPlatform> platform, std::shared_ptr<Camera> camera,
                 std::shared_ptr<UpgradeSystem> system, std::shared_ptr<UpgradeSystemHelper> helper,
                 long long replugDelayMs, BootLink homeLink = BootLink::Usb);
    ~RebootReplug();
    RebootReplug(const RebootReplug&) = delete;
    RebootReplug& operator=(const RebootReplug&) = delete;

    // The device path (USB) or identifier (MTP) the camera has on the bus now.
    std::wstring path() const;
    BootLink link() const;
    // Reboots finished so far (the camera is back on the bus after each).
    int reboots() const;
    // The camera does not come back from its n-th reboot (1-based, counted from the start): it stays off the
    // bus, as a camera that hangs in its boot loader.
    void stayAwayFrom(int reboot);
    // Reboots the camera did not come back from.
    int lost() const;

private:
    void run();
    // Plugs the camera in as the program `mode` on `link`; returns its path.
    std::wstring plugIn(CameraMode mode, BootLink link);
    // Waits (with `lock` released on entry and exit) until the platform listed its video devices after
    // `listings`, or the object stops.
    void waitForListingAfter(uint64_t listings, std::unique_lock<std::mutex>& lock);

    std::shared_ptr<SimPlatform> platform_;
    std::shared_ptr<Camera> camera_;
    std::shared_ptr<UpgradeSystem> system_;
    std::shared_ptr<UpgradeSystemHelper> helper_;
    const long long delayMs_;
    std::wstring usbPath_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::wstring path_;
    BootLink link_ = BootLink::Usb;
    int pending_ = 0;
    int done_ = 0;
    int started_ = 0;
    int stayAwayFrom_ = 0;
    int lost_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace camsim
