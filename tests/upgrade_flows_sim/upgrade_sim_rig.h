#pragma once
// Whole upgrades through the exported task and the process-wide registry, repeatable within one program: the
// simulated platform is installed once for the process and the registry is never closed by a test; each rig
// plugs a camera of its own (a serial number no other rig uses) and, when it ends, unplugs it and waits until
// the registry has dropped it. Library time runs fast (a second takes 50 ms) while a rig exists.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "korvel/DevUpgrade.h"
#include "korvel/Device.h"
#include "sim/camera.h"
#include "sim/reboot_replug.h"
#include "sim/sim_platform.h"
#include "sim/upgrade_system.h"
#include "sim/upgrade_system_helper.h"
#include "support/firmware_package.h"
#include "support/temp_dir.h"

namespace korvel::test {

// The simulated platform every rig of this program plugs its cameras into, installed as the process's
// platform.
std::shared_ptr<camsim::SimPlatform> upgradeSimPlatform();

// What the progress callback saw.
struct ProgressReports {
    std::mutex mutex;
    std::vector<int> values;
    // A 100 came while the camera's installed image was not the package's.
    bool hundredBeforeInstall = false;
    std::atomic<bool> finished{false};
};

class UpgradeSimRig {
public:
    // A camera of this product in its main system on `homeLink`, answering `ugProgramVer` for the version of
    // its upgrade program.
    UpgradeSimRig(int productType, camsim::BootLink homeLink, uint32_t ugProgramVer);
    ~UpgradeSimRig();
    UpgradeSimRig(const UpgradeSimRig&) = delete;
    UpgradeSimRig& operator=(const UpgradeSimRig&) = delete;

    // A package for this camera of this version: its main packet differs by `seed`; the camera package holds
    // packet 0, a second packet and the chip's updater packet.
    std::vector<uint8_t> package(uint32_t version, uint8_t seed, PackageSpec& spec) const;
    // Installs `image` as the camera's current firmware (the sandbox's installed image).
    bool install(const std::vector<uint8_t>& image);
    // Writes `package` to the working directory and runs one upgrade task of `upgradeType` (-1: the task's
    // initial type) until it calls back 100 or -3; `expected` is what a 100 must have installed.
    void runUpgrade(const PackageSpec& spec, const std::vector<uint8_t>& package, int upgradeType,
                    ProgressReports& reports);

    const Device::DevInfo& info() const { return info_; }
    std::shared_ptr<Device> device() const;

    TempDir fwDir, patchDir, cameraRoot;
    std::shared_ptr<camsim::Camera> camera;
    std::shared_ptr<camsim::UpgradeSystem> system;
    std::shared_ptr<camsim::UpgradeSystemHelper> helper;
    std::unique_ptr<camsim::RebootReplug> replug;
    std::string sn;

private:
    Device::DevInfo info_;
    int productType_;
};

} // namespace korvel::test
