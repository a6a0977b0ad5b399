/*
 * Helpers shared by every step of an upgrade task. holdDevice keeps the camera and its private
 * part in step, and frame downloads are pointed at the held camera's link before each use.
 * Progress is a stored value advanced by stepProgress and reported through a callback read under a
 * mutex but called outside it. The reboot wait releases the camera, sleeps while stepping
 * progress, then polls the look-up function until the camera reappears.
 */
#include "korvel/upgrade/dev_upgrade_private.h"

#include <algorithm>

#include "korvel/Devices.h"
#include "korvel/base/clock.h"
#include "korvel/device/device_private.h"
#include "korvel/log/log.h"

namespace korvel {

// "" becomes "./", "fw" becomes "fw/", "fw/" stays as it is.
std::string withTrailingSlash(const std::string& dir) {
    if (dir.empty()) return "./";
    if (dir.back() == '/') return dir;
    return dir + "/";
}

DevUpgradePrivate::DevUpgradePrivate(DevUpgrade* q, FindDevice find) : q(q), find_(std::move(find)) {
    // Tests may pass their own look-up; otherwise the global registry is used.
    if (!find_) find_ = [](const std::string& serial) { return Devices::get().getDevBySn(serial); };
}

DevUpgradePrivate::~DevUpgradePrivate() = default;

void DevUpgradePrivate::holdDevice(std::shared_ptr<Device> dev) {
    device = std::move(dev);
    // devp is derived from device every time, so the two are never out of step.
    devp = device ? DeviceInternals::of(*device) : nullptr;
}

bool DevUpgradePrivate::attachFrames() {
    if (devp == nullptr || !devp->conn) {
        KLOGE("device cannot be null");
        return false;
    }
    const DeviceId id = devp->idCopy();
    frames.setVideoDevice(id.videoFriendlyName, id.videoDevPath);
    frames.setLink(downloadLinkFor(*devp->conn));
    // Only an upgrade task lets frame reception advance the progress bar; other tasks clear the
    // step.
    if (taskType == DevUgTaskUpgrade)
        frames.setProgressStep([this] { stepProgress(); });
    else
        frames.setProgressStep({});
    return true;
}

bool DevUpgradePrivate::streamActivate() {
    // attachFrames runs first so a missing camera fails before any stream call.
    return attachFrames() && frames.streamActivate();
}

bool DevUpgradePrivate::downloadFile(const std::string& cameraPath, const std::string& localPath,
                                     uint32_t length, bool generate) {
    return attachFrames() && frames.downloadFile(cameraPath, localPath, length, generate);
}

void DevUpgradePrivate::setUpgradePause(bool paused) {
    if (devp != nullptr && devp->conn) devp->conn->loop().setUpgradePause(paused);
}

void DevUpgradePrivate::setProgressCallback(DevUgProgressCallback fn, void* user) {
    std::lock_guard<std::mutex> lock(callbackMutex_);
    callback_ = std::move(fn);
    callbackUser_ = user;
}

// The other lock is released before ours is taken, so the two mutexes are never held together.
void DevUpgradePrivate::copyProgressCallbackFrom(const DevUpgradePrivate& other) {
    DevUgProgressCallback fn;
    void* user = nullptr;
    {
        std::lock_guard<std::mutex> lock(other.callbackMutex_);
        fn = other.callback_;
        user = other.callbackUser_;
    }
    setProgressCallback(std::move(fn), user);
}

void DevUpgradePrivate::callback(int p, DevUgErrType e) {
    // A negative p, such as the -3 from a failed start, is reported without changing the stored
    // progress.
    if (p >= 0) progress = p;
    DevUgProgressCallback fn;
    void* user = nullptr;
    {
        std::lock_guard<std::mutex> lock(callbackMutex_);
        fn = callback_;
        user = callbackUser_;
    }
    // Called outside the lock, so the callback itself may call setProgressCallback without
    // deadlock.
    if (fn) fn(user, p, e);
}

void DevUpgradePrivate::stepProgress() {
    callback(std::min(progress + 1, 100), DevUgErrNone);
}

void DevUpgradePrivate::logProgress() const {
    KLOGI("upgrade progress: %d", progress);
}

std::function<void(int)> DevUpgradePrivate::progressRelay(int divisor, int base) {
    if (divisor <= 0) divisor = 1;
    return [this, divisor, base](int percent) {
        // With divisor 2 and base 10, a report of 50 gives a threshold of 35: progress 30 steps to
        // 31, while progress 36 stays where it is.
        if (progress < percent / divisor + base) stepProgress();
    };
}

bool DevUpgradePrivate::reopenWithDelay(int seconds, int steps) {
    if (!device) {
        KLOGE("device cannot be null");
        return false;
    }
    // Released before the wait, so that the registry can drop and re-add the camera while it reboots.
    releaseDevice();
    KLOGI("close device and sleep %d seconds", seconds);
    // steps - 1 steps during the sleep plus one on success makes steps in all when the camera
    // returns.
    sleepWithProgress(static_cast<long long>(seconds) * 1000, steps - 1);
    KLOGI("sleep done and try to reopen device");
    // 25 look-ups with 2 s between them add up to about 48 s of retry waiting after the sleep.
    for (int attempt = 1; attempt <= kReopenAttempts; ++attempt) {
        if (attempt > 1) Clock::sleepMs(kReopenRetryMs);
        KLOGW("try to get device for %d time", attempt);
        std::shared_ptr<Device> found = find_(sn);
        if (found) {
            holdDevice(std::move(found));
            if (steps > 0) stepProgress();
            return true;
        }
    }
    KLOGW("get device failed");
    // The camera stays released after a failed reopen, so callers see an empty device.
    Clock::sleepMs(100);
    return false;
}

void DevUpgradePrivate::sleepWithProgress(long long ms, int n) {
    // Rounds up so n steps cover ms: 10000 ms with n = 4 gives four steps of 2500 ms.
    const long long step = n < 1 ? 1000 : (ms + n - 1) / n;
    // Zero or negative ms gives a step of zero or less, and nothing is slept.
    if (step <= 0) return;
    for (long long remaining = ms; remaining > 0; remaining -= step) {
        // The last step is shortened to what remains.
        Clock::sleepMs(std::min(step, remaining));
        if (n > 0) stepProgress();
    }
}

} // namespace korvel
