#include "sim/reboot_replug.h"

#include <filesystem>

#include "korvel/base/clock.h"
#include "sim/ptp_responder.h"

namespace camsim {

RebootReplug::RebootReplug(std::shared_ptr<SimPlatform> platform, std::shared_ptr<Camera> camera,
                           std::shared_ptr<UpgradeSystem> system, std::shared_ptr<UpgradeSystemHelper> helper,
                           long long replugDelayMs, BootLink homeLink)
    : platform_(std::move(platform)), camera_(std::move(camera)), system_(std::move(system)),
      helper_(std::move(helper)), delayMs_(replugDelayMs) {
    helper_->setAnswersMessages(true);
    system_->setHomeLink(homeLink);
    const BootLink link = system_->bootLink();
    const std::wstring path = plugIn(system_->mode(), link);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        path_ = path;
        link_ = link;
    }
    // The hook runs under the upgrade system's lock: it only counts the reboot for the thread.
    system_->setRebootHook([this](CameraMode) {
        std::lock_guard<std::mutex> lock(mutex_);
        ++pending_;
        wake_.notify_all();
    });
    std::weak_ptr<UpgradeSystem> weak = system_;
    camera_->setUpgradeModeHook([weak](uint8_t mode) {
        // Both upgrade links (USB video 0, MTP 4) start in the updater.
        if (mode != 0 && mode != 4) return;
        if (auto system = weak.lock()) system->upgradeModeRequested(mode);
    });
    thread_ = std::thread([this] { run(); });
}

RebootReplug::~RebootReplug() {
    camera_->setUpgradeModeHook(nullptr);
    system_->setRebootHook(nullptr);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    system_->stopShutdownWait();
    thread_.join();
    platform_->unplug(path());
    camera_->setUsbHelper(nullptr);
}

std::wstring RebootReplug::path() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return path_;
}

BootLink RebootReplug::link() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return link_;
}

int RebootReplug::reboots() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return done_;
}

void RebootReplug::stayAwayFrom(int reboot) {
    std::lock_guard<std::mutex> lock(mutex_);
    stayAwayFrom_ = reboot;
}

int RebootReplug::lost() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lost_;
}

std::wstring RebootReplug::plugIn(CameraMode mode, BootLink link) {
    const uint32_t version = system_->runningVersion();
    std::optional<uint8_t> sysType;
    // Over MTP the camera tells its programs apart in its device information; over USB it answers as it
    // always did.
    if (link == BootLink::Mtp) sysType = mode == CameraMode::MainSystem ? 1 : 2;
    camera_->setRunningFirmware(version != 0 ? std::optional<uint32_t>(version) : std::nullopt, sysType);
    if (link == BootLink::Usb) {
        camera_->setUsbHelper(mode == CameraMode::MainSystem ? nullptr : helper_);
        if (usbPath_.empty()) {
            usbPath_ = platform_->plugUsb(camera_);
            return usbPath_;
        }
        return platform_->plugUsb(camera_, L"ZELVIX camsim", usbPath_);
    }
    camera_->setUsbHelper(nullptr);
    const std::string storage = system_->fs().hostPath(UpgradeSystem::mtpStorage(mode));
    std::error_code ec;
    std::filesystem::create_directories(storage, ec);
    const std::wstring id = platform_->plugMtp(camera_, storage);
    std::weak_ptr<UpgradeSystem> weak = system_;
    if (auto responder = platform_->responderAt(id)) {
        responder->setFileWrittenHook([weak](const std::string& name) {
            if (auto system = weak.lock()) system->storageFileWritten(name);
        });
    }
    return id;
}

void RebootReplug::waitForListingAfter(uint64_t listings, std::unique_lock<std::mutex>& lock) {
    lock.lock();
    while (!stop_ && platform_->videoDeviceListings() <= listings)
        korvel::Clock::waitUntil(wake_, lock, korvel::Clock::now() + std::chrono::milliseconds(20),
                                 [this] { return stop_; });
    lock.unlock();
}

void RebootReplug::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stop_ || pending_ > 0; });
        if (stop_) return;
        --pending_;
        const std::wstring leaving = path_;
        const BootLink leavingLink = link_;
        const bool staysAway = ++started_ == stayAwayFrom_;
        lock.unlock();
        system_->awaitShutdown();
        platform_->unplug(leaving);
        const uint64_t listings = platform_->videoDeviceListings();
        if (staysAway) {
            lock.lock();
            ++lost_;
            continue;
        }
        korvel::Clock::sleepMs(delayMs_);
        // A reboot takes seconds, far longer than the host's look at the bus once a second; with library time
        // scaled down that holds only when waited for: a host that watches the bus sees the camera gone
        // before it comes back (else it would keep the device of the old program).
        if (leavingLink == BootLink::Usb && listings > 0) waitForListingAfter(listings, lock);
        const CameraMode mode = system_->boot();
        const BootLink link = system_->bootLink();
        lock.lock();
        if (stop_) return;
        lock.unlock();
        const std::wstring path = plugIn(mode, link);
        lock.lock();
        path_ = path;
        link_ = link;
        ++done_;
    }
}

} // namespace camsim
