#pragma once
// The flows an upgrade task runs on its worker thread: the firmware upgrade (over MTP, by patches over the
// extension unit, or mixed) and the log retrieval. Each runs on the task's context and reports through its
// progress callback; none keeps a Device across a camera reboot (reopenWithDelay drops and finds it again).
#include <cstdint>
#include <string>

namespace korvel {

class DevUpgradePrivate;
class UgLink;

// What a package preparation hands on: the main package and the upgrade-system package made from it.
struct PreparedFirmware {
    std::string mainPath;
    std::string ugsysPath;
    uint32_t mainVersion = 0; // the main package's version
};

// How often a freshly generated upgrade-system package that fails its check is generated again.
inline constexpr int kUgsysRegenerations = 2;
// Reads of the bspatch state and polls for the reboot after the rename.
inline constexpr int kBspatchStateReads = 60;
inline constexpr int kRebootPolls = 60;
// Downloads of the camera's current image before a patch installation gives up.
inline constexpr int kDownloadAttempts = 3;

// The worker's body: the chosen task on the held camera.
void runUpgradeTask(DevUpgradePrivate& d);

// Firmware upgrade entry and its paths.
void firmwareUpgrade(DevUpgradePrivate& d);
void mtpUpgrade(DevUpgradePrivate& d);
void uvcPatchUpgrade(DevUpgradePrivate& d);
// 0 success, -1 failure before the camera was touched, -2 package too old, -3 failure later.
int devMainSys(DevUpgradePrivate& d);
int mtpFlow(DevUpgradePrivate& d);
int prepareFirmware(DevUpgradePrivate& d, PreparedFirmware& out);
bool installPatchPackage(DevUpgradePrivate& d, const std::string& packagePath, bool ugsys);
// Its last part, once the patch list is on the camera: the patch command and its state polls, the clean-up,
// the rename that installs the image, and the wait for the camera to reboot out of its updater (then the
// camera is found again). `startMs` is library time in milliseconds.
bool patchAndInstall(DevUpgradePrivate& d, UgLink& link, int buildType, uint32_t version, bool ugsys,
                     long long startMs);

// Log retrieval into the log directory; `errType` gets 1 when the video stream failed.
bool retrieveLog(DevUpgradePrivate& d, int& errType);
// The archive name: product word, local time, serial number.
std::string logArchiveName(int productType, const std::string& sn, const std::string& timeText);

// Waits while the camera still answers its upgrade program's version, up to `limit` waits of `waitMs`.
bool waitCameraLeave(DevUpgradePrivate& d, int limit, long long waitMs);
void notifyCameraStart(DevUpgradePrivate& d);
// After a main package was copied over MTP the camera installs it on its own: it must come back running the
// package's version (an updater that refused the package boots the image it had). Logs a mismatch.
bool cameraRunsVersion(DevUpgradePrivate& d, uint32_t version);

} // namespace korvel
