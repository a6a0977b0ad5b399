#include "sim/reboot_replug.h"

#include "korvel/base/clock.h"

namespace camsim {

RebootReplug::RebootReplug(std::shared_ptr<SimPlatform> platform, std::shared_ptr<Camera> camera,
                           std::shared_ptr<UpgradeSystem> system, std::shared_ptr<UpgradeSystemHelper> helper,
                           long long replugDelayMs)
    : platform_(std::move(platform)), camera_(std::move(camera)), system_(std::move(system)),
      helper_(std::move(helper)), delayMs_(replugDelayMs) {
    helper_->setAnswersMessages(true);
    plugIn(system_->mode());
    path_ = platform_->plugUsb(camera_);
    // The hook runs under the upgrade system's lock: it only queues the reboot for the thread.
    system_->setRebootHook([this](CameraMode mode) {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.push_back(mode);
        wake_.notify_all();
    });
    std::weak_ptr<UpgradeSystem> weak = system_;
    camera_->setUpgradeModeHook([weak](uint8_t mode) {
        // Both upgrade links (USB video 0, MTP 4) start in the updater.
        if (mode != 0 && mode != 4) return;
        if (auto system = weak.lock()) system->upgradeModeRequested();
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
    thread_.join();
    platform_->unplug(path_);
    camera_->setUsbHelper(nullptr);
}

int RebootReplug::reboots() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return done_;
}

void RebootReplug::plugIn(CameraMode mode) {
    camera_->setUsbHelper(mode == CameraMode::MainSystem ? nullptr : helper_);
}

void RebootReplug::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stop_ || !pending_.empty(); });
        if (stop_) return;
        const CameraMode mode = pending_.front();
        pending_.pop_front();
        lock.unlock();
        platform_->unplug(path_);
        korvel::Clock::sleepMs(delayMs_);
        plugIn(mode);
        platform_->plugUsb(camera_, L"ZELVIX camsim", path_);
        lock.lock();
        ++done_;
    }
}

} // namespace camsim
