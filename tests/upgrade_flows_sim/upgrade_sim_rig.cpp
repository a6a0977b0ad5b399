/*
 * Builds the rigs declared in the header. The constructor speeds up library time, installs the
 * shared simulated platform and creates a camera with a fresh serial, its sandboxed upgrade system
 * and a helper. It then plugs the camera in through a reboot-replug and waits for the registry to
 * list it. package() builds packages that match the identity read back from the registry.
 * install() places an image as current firmware, and runUpgrade() drives one exported upgrade
 * task, recording every progress report. The destructor unplugs the camera, waits for the registry
 * to drop it, then restores normal time.
 */
#include "upgrade_sim_rig.h"

#include <gtest/gtest.h>

#include <chrono>

#include "korvel/Devices.h"
#include "korvel/base/clock.h"
#include "korvel/platform/platform.h"
#include "sim_support/device_rig.h"

namespace korvel::test {
namespace {

constexpr double kTimeScale = 0.05;
// Bounds both the wait for a newly plugged camera to appear and the wait for an unplugged one to
// disappear.
constexpr auto kRegistryWait = std::chrono::seconds(30);

// Serial numbers unique within the program: each rig's camera is a new camera to the registry.
int nextCameraIndex() {
    // Starting at 100 keeps rig serials apart from index 4, which the whole-upgrade test passes to
    // makeCameraConfig directly. The counter is atomic, so rigs built on different threads still
    // get distinct indices.
    static std::atomic<int> next{100};
    return next++;
}

// The updater packet id per chip: 7 or 10 for the four chips listed, and 9 for any other chip
// string.
int updaterPacketOf(const std::string& chip) {
    if (chip == "Hi3516DV300" || chip == "Hi3516CV500") return 7;
    if (chip == "SSC336Q" || chip == "SSC339G") return 10;
    return 9;
}

// The module that carries the camera package: 2 for the three models listed, 1 for every other
// model, including an empty one.
uint32_t cameraModuleOf(const std::string& model) {
    return (model == "Zelvix_kiteair" || model == "Zelvix_wren2" || model == "Zelvix_linkbox") ? 2 : 1;
}

} // namespace

std::shared_ptr<camsim::SimPlatform> upgradeSimPlatform() {
    static const auto sim = std::make_shared<camsim::SimPlatform>();
    // Installed again on every use: a test of a single device may have put its own platform in its place.
    platform::setPlatform(sim);
    return sim;
}

UpgradeSimRig::UpgradeSimRig(int productType, camsim::BootLink homeLink, uint32_t ugProgramVer)
    : productType_(productType) {
    // Set before anything is plugged, so the registry waits below already run fast.
    Clock::setTimeScaleForTesting(kTimeScale);
    auto sim = upgradeSimPlatform();
    // Any homeLink other than Mtp plugs the camera in over USB.
    camsim::CameraConfig cfg =
        camsim::makeCameraConfig(productType, nextCameraIndex(),
                                 homeLink == camsim::BootLink::Mtp ? camsim::Link::Mtp : camsim::Link::Usb);
    cfg.ugProgramVer = ugProgramVer;
    camera = std::make_shared<camsim::Camera>(cfg);
    system = std::make_shared<camsim::UpgradeSystem>(cameraRoot.path().string());
    helper = std::make_shared<camsim::UpgradeSystemHelper>(camera, system);
    helper->setProgramVersion(ugProgramVer);
    system->setMode(camsim::CameraMode::MainSystem);
    sn = camera->config().serial;
    Devices& devices = Devices::get();
    // Creating the replug connects the camera to the platform; the registry notices it
    // asynchronously, hence the polling wait.
    replug = std::make_unique<camsim::RebootReplug>(sim, camera, system, helper, 3000, homeLink);
    if (!eventually([&] { return devices.getDevBySn(sn) != nullptr; }, kRegistryWait)) {
        ADD_FAILURE() << "the registry never listed " << sn;
        // On timeout info_ stays default-constructed, so package() would build for an empty model,
        // variant and chip.
        return;
    }
    info_ = devices.getDevBySn(sn)->devInfo();
}

UpgradeSimRig::~UpgradeSimRig() {
    // Unplugging comes first, and time is restored only after the registry has dropped the serial,
    // so that wait still runs fast.
    replug.reset();
    if (!eventually([&] { return Devices::get().getDevBySn(sn) == nullptr; }, kRegistryWait))
        ADD_FAILURE() << "the registry kept " << sn << " after it was unplugged";
    Clock::setTimeScaleForTesting(1.0);
}

std::shared_ptr<Device> UpgradeSimRig::device() const {
    // Looked up on every call: it returns null while the camera is off the bus, for instance
    // between reboots.
    return Devices::get().getDevBySn(sn);
}

std::vector<uint8_t> UpgradeSimRig::package(uint32_t version, uint8_t seed, PackageSpec& spec) const {
    spec.model = info_.productName;
    spec.variant = info_.firmwareType;
    spec.chip = info_.platform;
    spec.version = version;
    // Of 40000 pattern bytes, each 997th (indices 0, 997, … 39880: 41 bytes) is raised by seed
    // modulo 256. Seeds 0 and 5 therefore give main packets that differ in 41 places.
    std::vector<uint8_t> main = patternBytes(40000, 1);
    for (size_t i = 0; i < main.size(); i += 997)
        main[i] = static_cast<uint8_t>(main[i] + seed);
    const uint32_t updater = static_cast<uint32_t>(updaterPacketOf(spec.chip));
    spec.modules = {
        {cameraModuleOf(spec.model),
         buildCameraPackage({{0, main}, {3, patternBytes(7000, 3)}, {updater, patternBytes(9000, seed)}})}};
    return buildPackage(spec);
}

bool UpgradeSimRig::install(const std::vector<uint8_t>& image) {
    return system->fs().write(camsim::kInstalledImageFile, image);
}

void UpgradeSimRig::runUpgrade(const PackageSpec& spec, const std::vector<uint8_t>& package, int upgradeType,
                               ProgressReports& reports) {
    const std::string packagePath = fwDir.write(packageFileName(spec), package);
    // A copy of the shared pointer, captured by value, so the callback holds its own reference to
    // the upgrade system.
    auto system = this->system;
    DevUpgrade task(sn, DevUgTaskUpgrade, packagePath);
    task.setFwDir(fwDir.path().string());
    task.setUgPatchDir(patchDir.path().string());
    // A negative upgradeType leaves the task's initial type in place.
    if (upgradeType >= 0) task.setUpgradeType(static_cast<DevUgType>(upgradeType));
    task.setUgProgressCallback(
        [&reports, system, package](void*, int p, DevUgErrType) {
            std::lock_guard<std::mutex> lock(reports.mutex);
            // 100 may only follow an installation that checks out.
            if (p == 100 && system->installedImage() != package) reports.hundredBeforeInstall = true;
            reports.values.push_back(p);
            // Reaching 100 or -3 ends the wait below.
            if (p == 100 || p == -3) reports.finished = true;
        },
        nullptr);
    task.start();
    // A timeout only records a failure; the task is still destroyed when this function returns.
    if (!eventually([&] { return reports.finished.load(); }, std::chrono::minutes(5)))
        ADD_FAILURE() << "the upgrade never ended";
}

} // namespace korvel::test
