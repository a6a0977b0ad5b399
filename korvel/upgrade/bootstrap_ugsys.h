#pragma once
// Rebuilding an old camera's upgrade-system partition: uploads the device-side helper through the shell,
// starts it, and has it patch and reformat the partition with the new updater image.
#include <cstdint>
#include <functional>
#include <string>

#include "korvel/upgrade/file_upload.h"
#include "korvel/upgrade/ug_link.h"

namespace korvel {

class DevUpgradePrivate;

// What the bootstrap needs from its task. upgradeIoFor() wires it to a task's context; tests may wire it to
// their own camera.
struct UpgradeIo {
    // The held camera's link; null while the camera is away (it changes with every reopen).
    std::function<UgLink*()> link;
    std::function<bool(int seconds, int steps)> reopenWithDelay;
    std::function<void(long long ms, int steps)> sleepWithProgress;
    // Fetches `length` bytes of a camera file into a local file through video frames.
    std::function<bool(const std::string& cameraPath, const std::string& localPath, uint32_t length)>
        download;
    ProgressStep stepProgress;
    std::function<void()> logProgress;
    std::string chip;
    std::string fwDir;    // ends with "/"
    std::string patchDir; // ends with "/"
};

// The held camera's link and the task's helpers (reopen, sleeps, progress, the video-frame download).
UpgradeIo upgradeIoFor(DevUpgradePrivate& d);

// Uploads and starts the helper, then rebuilds the updater partition from imagePath (the new updater file
// system). True once the camera runs its updater.
bool bootstrapUgsys(UpgradeIo& io, const std::string& imagePath);

} // namespace korvel
