/*
 * Simulates a camera that switches between two Camera objects on the simulated MTP bus as it
 * reboots. Hooks on the main camera and on the upgrade file service only push the target program
 * onto pending_ under mutex_. run takes each entry in order on its own thread: it unplugs the
 * current identifier, sleeps the delay, plugs in the other Camera with its sandbox directory, then
 * records the new identifier and the count. The destructor clears the hooks before stopping the
 * thread, so nothing can queue onto an object being destroyed.
 */
#include "sim/mtp_reboot_replug.h"

#include "korvel/base/clock.h"

namespace camsim {
namespace {

constexpr uint8_t kSysTypeMain = 1;
constexpr uint8_t kSysTypeUpgrade = 2;
constexpr uint8_t kUpgradeLinkMtp = 4;

// Takes config by value and returns a copy set to the MTP link, with device information carrying
// the given system type.
CameraConfig programConfig(CameraConfig config, uint8_t sysType) {
    config.link = Link::Mtp;
    config.devInfo = makeDevInfo(config.productType, config.firmwareVersion, config.uuid, sysType);
    return config;
}

} // namespace

MtpRebootReplug::MtpRebootReplug(std::shared_ptr<SimPlatform> platform, CameraConfig config,
                                 std::string sandboxRoot, long long replugDelayMs)
    : platform_(std::move(platform)), main_(std::make_shared<Camera>(programConfig(config, kSysTypeMain))),
      upgrade_(std::make_shared<Camera>(programConfig(config, kSysTypeUpgrade))),
      mainFiles_(std::make_shared<CameraFileService>(FirmwareProgram::MainSystem, sandboxRoot)),
      upgradeFiles_(std::make_shared<CameraFileService>(FirmwareProgram::UpgradeSystem, sandboxRoot)),
      sandbox_(std::move(sandboxRoot)), delayMs_(replugDelayMs) {
    main_->setFileService(mainFiles_);
    upgrade_->setFileService(upgradeFiles_);
    std::weak_ptr<CameraFileService> files = mainFiles_;
    main_->setShellMessageHook([files](const std::string& text) {
        if (auto service = files.lock()) service->runMainShellText(text);
    });
    // Both hooks run outside the cameras' locks (the reboot one under the service's): they only queue.
    main_->setUpgradeModeHook([this](uint8_t link) {
        // Only an upgrade request whose link value is 4 reboots the camera; any other link value
        // is ignored.
        if (link == kUpgradeLinkMtp) queueReboot(FirmwareProgram::UpgradeSystem);
    });
    upgradeFiles_->setRebootHook([this] { queueReboot(FirmwareProgram::MainSystem); });
    {
        std::lock_guard<std::mutex> lock(mutex_);
        id_ = platform_->plugMtp(main_, sandbox_ + "/app/sd");
    }
    thread_ = std::thread([this] { run(); });
}

MtpRebootReplug::~MtpRebootReplug() {
    main_->setUpgradeModeHook(nullptr);
    main_->setShellMessageHook(nullptr);
    upgradeFiles_->setRebootHook(nullptr);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
    platform_->unplug(id_);
    main_->setFileService(nullptr);
    upgrade_->setFileService(nullptr);
}

FirmwareProgram MtpRebootReplug::running() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // A queued reboot counts here already: right after an upgrade request, this reports the
    // upgrade system while the camera is still off the bus.
    return pending_.empty() ? running_ : pending_.back();
}

int MtpRebootReplug::reboots() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return done_;
}

void MtpRebootReplug::queueReboot(FirmwareProgram into) {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.push_back(into);
    wake_.notify_all();
}

void MtpRebootReplug::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stop_ || !pending_.empty(); });
        if (stop_) return;
        const FirmwareProgram into = pending_.front();
        pending_.pop_front();
        const std::wstring leaving = id_;
        // The lock is released for the unplug, the delay and the plug, so queueReboot and
        // running() never wait on them; id_ changes only after the new plug returns.
        lock.unlock();
        platform_->unplug(leaving);
        korvel::Clock::sleepMs(delayMs_);
        const bool main = into == FirmwareProgram::MainSystem;
        const std::wstring back =
            platform_->plugMtp(main ? main_ : upgrade_, sandbox_ + (main ? "/app/sd" : "/app/updater"));
        lock.lock();
        id_ = back;
        running_ = into;
        ++done_;
    }
}

} // namespace camsim
