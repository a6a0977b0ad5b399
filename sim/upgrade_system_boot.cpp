// The upgrade system across reboots: which link each program comes up on, the updater's wait for the link
// after it renewed itself, and the installation of packages the host copied to the updater's MTP storage,
// which happens while the camera reboots.
#include <cstring>
#include <filesystem>
#include <utility>

#include "korvel/base/clock.h"
#include "sim/package_check.h"
#include "sim/upgrade_system.h"

namespace camsim {
namespace {

constexpr char kUpdaterStorage[] = "/app/updater";
constexpr char kMainStorage[] = "/app/sd";
constexpr char kUgsysPrefix[] = "Ugsys_";

// Reads a NUL-terminated header field of at most 16 bytes starting at `at`, so a field that fills
// all 16 bytes comes back whole without a terminator; callers first check that the image holds at
// least 256 bytes.
std::string headerText(const std::vector<uint8_t>& image, size_t at) {
    const char* s = reinterpret_cast<const char*>(image.data() + at);
    return std::string(s, strnlen(s, 16));
}

// Build-type code the camera records with an image, from the header's build-type text.
uint8_t buildTypeCodeOf(const std::vector<uint8_t>& image) {
    // An image under 256 bytes has no header to read and gets code 3, the same as an unknown type
    // text; a header reading "test" at offset 88 gives 1.
    if (image.size() < 256) return 3;
    const std::string type = headerText(image, 88);
    return type == "release" ? 0 : type == "test" ? 1 : type == "debug" ? 2 : 3;
}

} // namespace

void UpgradeSystem::setHomeLink(BootLink link) {
    std::lock_guard<std::mutex> lock(mutex_);
    homeLink_ = link;
}

// Ferry always reports USB; the updater reports the link the last upgrade request named.
BootLink UpgradeSystem::bootLink() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (mode_ == CameraMode::MainSystem) return homeLink_;
    return mode_ == CameraMode::Updater ? updaterLink_ : BootLink::Usb;
}

std::string UpgradeSystem::mtpStorage(CameraMode mode) {
    return mode == CameraMode::MainSystem ? kMainStorage : kUpdaterStorage;
}

// The waiting-updater case is checked first, so a request to a renewed updater only records its
// link and wakes awaitShutdown, with no reboot. Otherwise only the main system acts: byte 4
// selects MTP, any other byte USB, and upgradeSystemNext_ makes the updater take a new upgrade
// system before the main image.
void UpgradeSystem::upgradeModeRequested(uint8_t linkByte) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (mode_ == CameraMode::Updater && awaitingLink_) {
        updaterLink_ = linkOf(linkByte);
        awaitingLink_ = false;
        linkChosen_.notify_all();
        return;
    }
    if (mode_ != CameraMode::MainSystem) return;
    updaterLink_ = linkOf(linkByte);
    upgradeSystemNext_ = true;
    rebootInto(CameraMode::Updater);
}

// awaitingLink_ is cleared after the wait, so a timeout also ends it and later calls return at
// once.
void UpgradeSystem::awaitShutdown() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!awaitingLink_) return;
    const auto deadline = korvel::Clock::now() + std::chrono::milliseconds(kLinkChoiceWaitMs);
    korvel::Clock::waitUntil(linkChosen_, lock, deadline, [this] { return !awaitingLink_; });
    awaitingLink_ = false;
}

void UpgradeSystem::stopShutdownWait() {
    std::lock_guard<std::mutex> lock(mutex_);
    awaitingLink_ = false;
    linkChosen_.notify_all();
}

// Acts only in an updater on MTP with no package already pending, so a second file written before
// boot() starts nothing; a name containing '/' lies below the storage root and is ignored.
void UpgradeSystem::storageFileWritten(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (mode_ != CameraMode::Updater || updaterLink_ != BootLink::Mtp || !pendingPackage_.empty()) return;
    if (name.empty() || name.find('/') != std::string::npos) return;
    // Only a package named for this camera starts an installation; "Ugsys_" copies wait for their rename.
    const auto installed = fs_.read(kInstalledImageFile);
    // With an installed image the name must begin with three header fields joined by '_', for
    // example "A_B_C_"; without one, any name not starting with "Ugsys_" is taken.
    if (installed && installed->size() >= 256) {
        const std::string prefix = headerText(*installed, 16) + "_" + headerText(*installed, 32) + "_" +
                                   headerText(*installed, 72) + "_";
        if (name.compare(0, prefix.size(), prefix) != 0) return;
    } else if (name.compare(0, std::strlen(kUgsysPrefix), kUgsysPrefix) == 0) {
        return;
    }
    const std::string path = std::string(kUpdaterStorage) + "/" + name;
    // The stall fault leaves only a main-image package untouched with no reboot; packages of other
    // kinds still proceed.
    if (stallOnMain_) {
        const auto bytes = fs_.read(path);
        if (bytes &&
            checkPackage(*bytes, installed.value_or(std::vector<uint8_t>{})) == PackageKind::MainImage)
            return;
    }
    pendingPackage_ = path;
    // The updater reboots to install it; boot() decides what comes up.
    rebootInto(CameraMode::Updater);
}

// With nothing pending the mode stays as it is. The package is read and then removed from the
// storage before it is checked, so even a refused package is gone after this boot.
CameraMode UpgradeSystem::boot() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pendingPackage_.empty()) return mode_;
    const std::string path = std::exchange(pendingPackage_, std::string());
    auto bytes = fs_.read(path);
    fs_.remove(path);
    const std::vector<uint8_t> installed = fs_.read(kInstalledImageFile).value_or(std::vector<uint8_t>{});
    PackageKind kind = bytes ? checkPackage(*bytes, installed) : PackageKind::Refused;
    // The damage fault flips the middle byte with 0x5A and checks the package again, so the
    // check's verdict on the damaged bytes decides what happens.
    if (kind == PackageKind::MainImage && damageNext_) {
        (*bytes)[bytes->size() / 2] ^= 0x5A;
        damageNext_ = false;
        kind = checkPackage(*bytes, installed);
    }
    // A failed write falls into the refused branch, so it is counted as refused and the camera
    // comes up in its main system.
    if (kind == PackageKind::UpgradeSystem && fs_.write(kInstalledUpgradeSystemFile, *bytes)) {
        upgradeSystemNext_ = false;
        mode_ = CameraMode::Updater;
    } else if (kind == PackageKind::MainImage && fs_.write(kInstalledImageFile, *bytes)) {
        installedVersion_ = packageVersion(*bytes);
        installedBuildType_ = buildTypeCodeOf(*bytes);
        mode_ = CameraMode::MainSystem;
    } else {
        // Refused: nothing is written and the camera boots the image it had.
        ++refused_;
        mode_ = CameraMode::MainSystem;
    }
    return mode_;
}

// The file is read on every call, so the result follows whatever boot() last installed.
uint32_t UpgradeSystem::runningVersion() const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto installed = fs_.read(kInstalledImageFile);
    return installed ? packageVersion(*installed) : 0;
}

int UpgradeSystem::refusedPackages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return refused_;
}

void UpgradeSystem::damageNextMainPackage() {
    std::lock_guard<std::mutex> lock(mutex_);
    damageNext_ = true;
}

void UpgradeSystem::stallOnMainPackage(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    stallOnMain_ = on;
}

} // namespace camsim
