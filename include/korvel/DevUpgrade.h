#pragma once
// A firmware upgrade (or log retrieval) of one camera, run on a worker thread of its own and reported through
// a progress callback.
#include <functional>
#include <string>

#include "korvel/Export.h"

namespace korvel {
class DevUpgradePrivate;
struct DevUpgradeInternals;
} // namespace korvel

// What a task does. The values are part of the interface.
enum DevUgTaskType : int {
    DevUgTaskUpgrade = 0, // firmware upgrade
    DevUgTaskLog = 1,     // fetch the camera's log archive
};

// How the packages reach the camera.
enum DevUgType : int {
    DevUgTypeUvcMtp = 0, // upgrade system patched over UVC; main package over MTP on an MTP link, else UVC
    DevUgTypeUvc = 1,    // both stages patched over UVC
    DevUgTypeMtp = 2,    // both packages copied over MTP (initial value)
};

// Error class reported with a failure.
enum DevUgErrType : int {
    DevUgErrNone = 0,
    DevUgErrStream = 1,   // the camera's video stream could not be started
    DevUgErrTooOld = 2,   // the package is too old for this camera
    DevUgErrFirmware = 3, // no usable firmware package
};

// (user pointer, progress, error class). Progress is 0-100 while running, 100 on success, -2 for a failed
// attempt that is retried and -3 for failure.
using DevUgProgressCallback = std::function<void(void*, int, DevUgErrType)>;

class KORVEL_EXPORT DevUpgrade {
public:
    // Looks the camera up by serial number in the registry and marks it as the one under upgrade. A camera
    // that is not there is logged; the task then fails when started.
    DevUpgrade(const std::string& sn, DevUgTaskType type, const std::string& fwFile);
    // Waits for the worker thread, unmarks the camera and clears its upgrade pause.
    ~DevUpgrade();
    DevUpgrade(const DevUpgrade&) = delete;
    // Takes the other task's configuration (serial number, camera, files, directories, types, callback); each
    // object keeps its own private part and worker thread. Not allowed while either task is running (the
    // object is then left unchanged).
    DevUpgrade& operator=(const DevUpgrade& other);

    // Directories are stored ending in "/": the working directory for packages, patches and downloaded
    // images, the directory of the device-side programs, and where log archives go.
    void setFwDir(const std::string& dir);
    void setLogDir(const std::string& dir);
    void setUgPatchDir(const std::string& dir);
    void setTaskType(DevUgTaskType type);
    void setUpgradeType(DevUgType type);
    void setUgProgressCallback(DevUgProgressCallback fn, void* user);

    // Starts the worker thread unless it runs; returns at once.
    void start();

private:
    friend struct korvel::DevUpgradeInternals;
    korvel::DevUpgradePrivate* d_func() { return d_ptr; }
    const korvel::DevUpgradePrivate* d_func() const { return d_ptr; }

    korvel::DevUpgradePrivate* d_ptr;
};
