#pragma once
// A camera on the MTP link that reboots between its main system and its upgrade system. Each program answers
// as a Camera of its own with the same identity: the main system reports system type 1 and shows its SD card
// ("/app/sd") as its storage; the upgrade system reports system type 2, shows "/app/updater" and runs the
// shell texts of the log retrieval. Both act on one sandbox directory. An MTP upgrade request the main system
// accepts reboots it into the upgrade system, whose "reboot" brings the main system back; at each reboot the
// camera leaves the bus and returns, after a delay of library time, under a new identifier.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "sim/camera.h"
#include "sim/camera_file_service.h"
#include "sim/sim_platform.h"

namespace camsim {

class MtpRebootReplug {
public:
    // Plugs the main system in and returns once it is on the bus. `config` is the main system's (its link and
    // device information are set here).
    MtpRebootReplug(std::shared_ptr<SimPlatform> platform, CameraConfig config, std::string sandboxRoot,
                    long long replugDelayMs);
    ~MtpRebootReplug();
    MtpRebootReplug(const MtpRebootReplug&) = delete;
    MtpRebootReplug& operator=(const MtpRebootReplug&) = delete;

    std::shared_ptr<Camera> mainSystem() const { return main_; }
    std::shared_ptr<Camera> upgradeSystem() const { return upgrade_; }
    CameraFileService& mainFiles() { return *mainFiles_; }
    CameraFileService& upgradeFiles() { return *upgradeFiles_; }
    // The program on the bus (or coming back) after the reboots so far.
    FirmwareProgram running() const;
    // Reboots finished so far (the camera is back on the bus after each).
    int reboots() const;

private:
    void queueReboot(FirmwareProgram into);
    void run();

    std::shared_ptr<SimPlatform> platform_;
    std::shared_ptr<Camera> main_;
    std::shared_ptr<Camera> upgrade_;
    std::shared_ptr<CameraFileService> mainFiles_;
    std::shared_ptr<CameraFileService> upgradeFiles_;
    const std::string sandbox_;
    const long long delayMs_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<FirmwareProgram> pending_;
    FirmwareProgram running_ = FirmwareProgram::MainSystem;
    std::wstring id_;
    int done_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace camsim
