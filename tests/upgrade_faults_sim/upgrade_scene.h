#pragma once
// One simulated camera on the bus, ready for a firmware upgrade through the exported task and the
// process-wide registry: its main system runs image A; package B (same layout, new contents and version)
// waits in a directory of its own. The camera leaves the bus at each reboot and comes back in its new
// program. Faults are set on the scene's parts before run().
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "korvel/DevUpgrade.h"
#include "sim/camera.h"
#include "sim/reboot_replug.h"
#include "sim/sim_platform.h"
#include "sim/upgrade_system.h"
#include "sim/upgrade_system_helper.h"
#include "support/temp_dir.h"

namespace korvel::test {

struct ProgressReport {
    int progress;
    DevUgErrType err;
};

struct UpgradeOutcome {
    std::vector<ProgressReport> reports;
    // 100 was reported while the camera's installed image was not the package.
    bool hundredWithoutImage = false;
    // The task reported 100 or -3 within the time allowed.
    bool finished = false;

    int count(int progress) const;
    bool endsWith(int progress) const { return !reports.empty() && reports.back().progress == progress; }
};

class UpgradeScene {
public:
    static constexpr uint32_t kPreviousVersion = 0x02000000;
    static constexpr uint32_t kPackageVersion = 0x02000100;

    // `index` gives the camera its serial number: each scene in a program needs its own. The camera module
    // of both images carries `systemBytes` of system data (a download packet holds 256 KiB).
    UpgradeScene(std::shared_ptr<camsim::SimPlatform> sim, int index, size_t systemBytes = 40000);
    ~UpgradeScene();
    UpgradeScene(const UpgradeScene&) = delete;
    UpgradeScene& operator=(const UpgradeScene&) = delete;

    // The camera is in the registry and both images are made.
    bool ready() const { return ready_; }

    // Runs a firmware upgrade with this file until the task reports 100 or -3, then destroys the task.
    UpgradeOutcome run(const std::string& file);
    UpgradeOutcome run() { return run(packagePath); }

    std::string sn;
    std::shared_ptr<camsim::Camera> camera;
    std::shared_ptr<camsim::UpgradeSystem> system;
    std::shared_ptr<camsim::UpgradeSystemHelper> helper;
    std::unique_ptr<camsim::RebootReplug> replug;

    std::vector<uint8_t> previous; // image A, installed
    std::vector<uint8_t> package;  // image B
    std::string packagePath;
    std::string packageName;
    TempDir given, fwDir, patchDir, cameraRoot;

private:
    bool ready_ = false;
};

// ---- what every flow must show ----
// Success: exactly one 100, last, right after 99; never before the image was in place; the camera runs the
// package byte for byte, with its version.
void expectInstalled(const UpgradeScene& scene, const UpgradeOutcome& out);
// Failure: exactly one -3, last; no 100; the camera's installed image is still A and was never renamed.
void expectFailedKeepingPrevious(const UpgradeScene& scene, const UpgradeOutcome& out);
// In either case: no 100 without the image, progress values within 0..100 and never falling back.
void expectSaneProgress(const UpgradeOutcome& out);

} // namespace korvel::test
