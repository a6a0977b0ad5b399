#include "korvel/registry/usb_detection.h"

#include <algorithm>
#include <chrono>

#include "korvel/base/clock.h"
#include "korvel/base/wide_text.h"
#include "korvel/log/log.h"

namespace korvel {

// What tells the two passes apart: the link mode and the log texts.
struct UsbKind {
    Device::DevMode mode;
    const char* tryAdd;
    const char* initFailed;
    const char* addedDuringUpgrade;
    const char* added;
    const char* removedDuringUpgrade;
    const char* removed;
    // A portable camera's status callback is switched off before its link closes.
    bool silenceStatusOnRemoval;
};

namespace {

constexpr UsbKind kVideoKind{
    Device::DevModeUvc,           "try to add uvc device: %s",
    "uvc device init failed: %s", "add uvc device during upgrade: %s",
    "add uvc device: %s",         "remove uvc device during upgrade: %s",
    "remove uvc device: %s",      false,
};

constexpr UsbKind kPortableKind{
    Device::DevModeMtp,           "try to add mtp device: %s",
    "mtp device init failed: %s", "add mtp device during upgrade: %s",
    "add mtp device: %s",         "remove mtp device during upgrade: %s",
    "remove mtp device: %s",      true,
};

bool listed(const std::vector<UsbCandidate>& candidates, const std::wstring& devicePath) {
    return std::any_of(candidates.begin(), candidates.end(),
                       [&](const UsbCandidate& candidate) { return candidate.devicePath == devicePath; });
}

} // namespace

void UsbDetection::runPasses(platform::Platform& host) {
    videoPass(videoCandidates(host));
    portablePass(portableCandidates(host));
}

void UsbDetection::videoPass(const std::vector<UsbCandidate>& candidates) {
    pass(kVideoKind, candidates);
}

void UsbDetection::portablePass(const std::vector<UsbCandidate>& candidates) {
    pass(kPortableKind, candidates);
}

void UsbDetection::pass(const UsbKind& kind, const std::vector<UsbCandidate>& candidates) {
    for (const UsbCandidate& candidate : candidates) {
        if (devices_.containsPath(candidate.devicePath)) continue;
        tryAdd(kind, candidate);
    }
    removeVanished(kind, candidates);
}

void UsbDetection::tryAdd(const UsbKind& kind, const UsbCandidate& candidate) {
    DeviceId id;
    id.videoFriendlyName = candidate.friendlyName;
    id.videoDevPath = candidate.devicePath;
    id.mode = kind.mode;
    std::shared_ptr<Device> device = starter_.make(id);
    const std::string path = wideToUtf8(candidate.devicePath);
    logPrint(kLogDebug, kind.tryAdd, path.c_str());
    Clock::sleepMs(kUsbOpenDelayMs);

    // Open, poll and start-up run without the list lock: a slow camera must not block lookups. A device that
    // fails any step never enters the list and is tried afresh on the next pass.
    if (starter_.open(*device) != 0) {
        KLOGE("add new device failed");
        return;
    }
    if (!cameraAnswers(*device)) {
        KLOGW("dev connected failed");
        return;
    }
    if (!starter_.startUp(*device)) {
        logPrint(kLogError, kind.initFailed, path.c_str());
        return;
    }

    const std::string sn = device->devSn();
    const bool underUpgrade = notifier_.isUnderUpgrade(sn);
    // Paused before it is listed, so that the upgrade task never finds it running.
    if (underUpgrade) starter_.pauseForUpgrade(*device);
    devices_.append(device);
    if (underUpgrade) {
        logPrint(kLogDebug, kind.addedDuringUpgrade, sn.c_str());
        return;
    }
    logPrint(kLogDebug, kind.added, sn.c_str());
    notifier_.notify(sn, true);
}

bool UsbDetection::cameraAnswers(Device& device) {
    for (int attempt = 0; attempt < kUsbStatusPolls; ++attempt) {
        CameraStatus status{};
        if (starter_.pollStatus(device, status) == 0) return true;
        Clock::sleepMs(kUsbStatusRetryMs);
    }
    return false;
}

void UsbDetection::removeVanished(const UsbKind& kind, const std::vector<UsbCandidate>& candidates) {
    DeviceList::Devices gone;
    // Departure notices go out with the list lock held.
    devices_.locked([&](DeviceList::Devices& list) {
        for (auto it = list.begin(); it != list.end();) {
            Device& device = **it;
            if (device.devMode() != kind.mode || listed(candidates, device.videoDevPath())) {
                ++it;
                continue;
            }
            const std::string sn = device.devSn();
            if (kind.silenceStatusOnRemoval) device.enableDevStatusCallback(false);
            gone.splice(gone.end(), list, it++);
            if (notifier_.isUnderUpgrade(sn)) {
                logPrint(kLogDebug, kind.removedDuringUpgrade, sn.c_str());
                continue;
            }
            logPrint(kLogDebug, kind.removed, sn.c_str());
            notifier_.notify(sn, false);
        }
    });
    // Closing joins the device's loop thread, whose callbacks may be waiting for the list lock: close (and
    // release) the removed devices only once it is free.
    for (const std::shared_ptr<Device>& device : gone)
        starter_.close(*device);
}

} // namespace korvel
