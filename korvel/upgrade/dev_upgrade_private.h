#pragma once
// The state every step of an upgrade task shares, and the small helpers they use: the progress notation, the
// progress relay for copies, and the waits through a camera reboot that find the camera again afterwards.
// It belongs to the task's worker thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "korvel/DevUpgrade.h"
#include "korvel/Device.h"
#include "korvel/upgrade/frame_download.h"
#include "korvel/upgrade/worker_thread.h"

namespace korvel {

class DevicePrivate;

// Tries a registry look-up this many times, 2 s apart, before a reopen gives up.
constexpr int kReopenAttempts = 25;
constexpr int kReopenRetryMs = 2000;

// The directory text as stored by the setters: ending in one "/" appended when missing. An empty text means
// the current directory and becomes "./", never "/" (which would send working files to the root).
std::string withTrailingSlash(const std::string& dir);

class DevUpgradePrivate {
public:
    using FindDevice = std::function<std::shared_ptr<Device>(const std::string& sn)>;

    // `find` looks a camera up by serial number; empty means the registry (Devices::get()).
    explicit DevUpgradePrivate(DevUpgrade* q, FindDevice find = {});
    ~DevUpgradePrivate();
    DevUpgradePrivate(const DevUpgradePrivate&) = delete;
    DevUpgradePrivate& operator=(const DevUpgradePrivate&) = delete;

    // ---- the camera ----
    // Holds the device and its private part; an empty pointer releases both.
    void holdDevice(std::shared_ptr<Device> dev);
    void releaseDevice() { holdDevice(nullptr); }
    // Sets or clears the upgrade pause of the held camera's loop; nothing without a camera.
    void setUpgradePause(bool paused);

    // ---- progress ----
    // callback(p, e): stores p as the progress when p >= 0, then reports (p, e) to the callback if one is
    // set.
    void callback(int p, DevUgErrType e = DevUgErrNone);
    // One point more, at most 100, reported with no error class.
    void stepProgress();
    // The information line with the current progress.
    void logProgress() const;
    // The progress function for a copy that reports percentages: each report of q steps the progress once
    // while it is below q / divisor + base, so the bar creeps towards the copy's share. divisor must be > 0.
    std::function<void(int)> progressRelay(int divisor, int base);

    void setProgressCallback(DevUgProgressCallback fn, void* user);
    void copyProgressCallbackFrom(const DevUpgradePrivate& other);

    // ---- waits through a reboot ----
    // Releases the camera, sleeps `seconds` stepping the progress steps - 1 times, then looks the camera up
    // by serial number (up to 25 times, 2 s apart). Found: holds it, steps once more when steps > 0, true.
    // steps -1 (or 0) steps nothing. Without a camera to start with: false at once.
    bool reopenWithDelay(int seconds, int steps);
    // Sleeps `ms` in n steps (1 s steps when n < 1), stepping the progress after each when n > 0.
    void sleepWithProgress(long long ms, int n);

    DevUpgrade* const q;
    int progress = 0;

    // The camera: both empty while it is away.
    std::shared_ptr<Device> device;
    DevicePrivate* devp = nullptr;

    // The capture device (made with the context), its configuration and the video-frame reception state;
    // the frame handler runs on the capture layer's frame thread.
    FrameDownload frames;
    // Opens the held camera's video stream; also a probe that the stream can be opened (stop it afterwards
    // with frames.stopCapture()).
    bool streamActivate();
    // Fetches a camera file through video frames into localPath: `length` bytes (0: what the camera sends);
    // with `generate` the camera first builds the file. Steps the progress twice in an upgrade task.
    bool downloadFile(const std::string& cameraPath, const std::string& localPath, uint32_t length,
                      bool generate);

    std::string fwDir;
    std::string patchDir;
    std::string logDir;
    std::string fwFile;
    std::string sn;

    DevUgTaskType taskType = DevUgTaskUpgrade;
    DevUgType upgradeType = DevUgTypeMtp;

    // The worker thread; not joinable until start().
    WorkerThread worker;

    // The bootstrap and flow steps add their state below.

private:
    // Points the frame download at the held camera; false (logged) without one.
    bool attachFrames();

    FindDevice find_;
    // The application may replace the callback while the worker reports; calls happen outside the lock.
    mutable std::mutex callbackMutex_;
    DevUgProgressCallback callback_;
    void* callbackUser_ = nullptr;
};

// Internal access to a DevUpgrade's private part (tests and the flows use it).
struct DevUpgradeInternals {
    static DevUpgradePrivate* of(DevUpgrade& task) { return task.d_func(); }
};

} // namespace korvel
