#pragma once
// A device starter that plays cameras by device path: whether the link opens, how many status reads fail
// before one succeeds, whether start-up succeeds and with which serial number and name. It records what the
// registry asked of it.
#include <climits>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "korvel/base/wide_text.h"
#include "korvel/device/device_private.h"
#include "korvel/registry/device_starter.h"
#include "registry_waits.h"

namespace korvel::registry_test {

struct FakeCamera {
    std::string sn;
    std::string name;
    int openResult = 0;
    // Status reads that fail before the first that succeeds (INT_MAX: it never answers).
    int statusFailures = 0;
    bool startUpOk = true;
};

constexpr int kNeverAnswers = INT_MAX;

class FakeStarter : public DeviceStarter {
public:
    void play(const std::wstring& path, FakeCamera camera) {
        std::lock_guard<std::mutex> lock(mutex_);
        cameras_[path] = std::move(camera);
    }

    int open(Device& device) override {
        events.push("open " + key(device));
        return camera(device).openResult;
    }
    int pollStatus(Device& device, CameraStatus&) override {
        events.push("poll " + key(device));
        std::lock_guard<std::mutex> lock(mutex_);
        int& failures = cameras_[device.videoDevPath()].statusFailures;
        if (failures == 0) return 0;
        if (failures != kNeverAnswers) --failures;
        return -1;
    }
    bool startUp(Device& device) override {
        events.push("start " + key(device));
        const FakeCamera cam = camera(device);
        if (!cam.startUpOk) return false;
        DevicePrivate& d = *DeviceInternals::of(device);
        d.setIdentity(Device::DevInfo{}, cam.sn);
        d.devName = cam.name;
        device.enableDevStatusCallback(true);
        return true;
    }
    void pauseForUpgrade(Device& device) override { events.push("pause " + key(device)); }
    void close(Device& device) override {
        events.push("close " + key(device));
        if (onClose) onClose(device);
    }

    EventLog events;
    // Runs inside close(), as the device's loop thread would while it is joined. Set it before use.
    std::function<void(Device&)> onClose;

private:
    static std::string key(const Device& device) { return wideToUtf8(device.videoDevPath()); }
    FakeCamera camera(const Device& device) {
        std::lock_guard<std::mutex> lock(mutex_);
        return cameras_[device.videoDevPath()];
    }

    std::mutex mutex_;
    std::map<std::wstring, FakeCamera> cameras_;
};

} // namespace korvel::registry_test
