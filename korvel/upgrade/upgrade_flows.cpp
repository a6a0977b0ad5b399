/*
 * Runs a firmware upgrade or a log retrieval against a held camera. For an upgrade,
 * firmwareUpgrade extracts and verifies the chip package and picks the upgrade type from the
 * product and the upgrade program's version. The MTP or UVC flow then calls prepareFirmware, which
 * finds the newest stored package and makes its Ugsys_ companion, and replaces first the camera's
 * upgrade system and then its main system. Each system goes in either by patch
 * (installPatchPackage: skeleton up, rebuilt image down, patch list up, then patchAndInstall) or
 * by an MTP file copy followed by waiting for the camera to reboot. Flows return 0, -1 or -3, or
 * -2 for a package too old, and reportResult turns that into the final callback.
 */
#include "korvel/upgrade/upgrade_flows.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include "korvel/Devices.h"
#include "korvel/base/bytes.h"
#include "korvel/base/clock.h"
#include "korvel/device/device_private.h"
#include "korvel/device/identity_queries.h"
#include "korvel/link/link_messages.h"
#include "korvel/link/xu_operations.h"
#include "korvel/log/log.h"
#include "korvel/protocol/device_connection.h"
#include "korvel/protocol/engine.h"
#include "korvel/registry/devices_internals.h"
#include "korvel/upgrade/bootstrap_ugsys.h"
#include "korvel/upgrade/chip_package.h"
#include "korvel/upgrade/dev_upgrade_private.h"
#include "korvel/upgrade/file_upload.h"
#include "korvel/upgrade/fw_store.h"
#include "korvel/upgrade/lzma_container.h"
#include "korvel/upgrade/package_format.h"
#include "korvel/upgrade/patch_list_builder.h"
#include "korvel/upgrade/pkg_ug.h"
#include "korvel/upgrade/ug_link.h"

namespace korvel {
namespace {

// Packed versions compared as plain integers: the package and running version of old chips, the
// upgrade program version that allows MTP, and the package version of product 2.
constexpr uint32_t kOldChipVersion = 0x01000206;
constexpr uint32_t kUgProgramMtpVersion = 0x01060101;
constexpr uint32_t kProduct2OldVersion = 0x06000401;
// Paths on the camera: the image rebuilt from the skeleton, the uploaded patch, and the packed
// log.
constexpr char kCameraFw[] = "/app/updater/fw";
constexpr char kCameraPatch[] = "/app/updater/fwpt";
constexpr char kCameraLog[] = "/log/quen_log.tar.gz";

using Clock = korvel::Clock;

void removeFile(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

// "/a/b.bin" gives "b.bin"; a path without a slash comes back whole.
std::string fileName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isOldChip(const std::string& chip) {
    return chip == "Hi3516DV300" || chip == "Hi3516CV500";
}

// Returns -1 without a device, which matches none of the product numbers tested below.
int productOf(DevUpgradePrivate& d) {
    return d.device ? static_cast<int>(d.device->productType()) : -1;
}

Device::DevSysType sysTypeOf(DevUpgradePrivate& d) {
    return d.device ? d.device->devSysType() : Device::DevSysTypeUnknown;
}

// The held camera's upgrade link; null while it is away.
std::unique_ptr<UgLink> linkOf(DevUpgradePrivate& d) {
    // Returns a fresh link per call that holds a reference to devp->conn, so the link must not
    // outlive that connection.
    if (d.devp == nullptr || !d.devp->conn) return nullptr;
    return ugLinkFor(*d.devp->conn);
}

// Returns 0 when the camera is away, the same value a failed read gives.
uint32_t ugProgramVersion(DevUpgradePrivate& d) {
    if (d.devp == nullptr || !d.devp->conn) return 0;
    return getUgProgramVer(d.devp->conn->engine());
}

long long nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

long long elapsedMs(long long startMs) {
    return nowMs() - startMs;
}

// Up to three tries, 100 ms apart.
bool requestUpgradeMode(DevUpgradePrivate& d, Device::DevMode mode) {
    // The 100 ms pause follows every try, a successful one too.
    for (int i = 0; i < 3; ++i) {
        const int ret = d.device ? d.device->reqDevUpgradeR(mode, 0) : -1;
        Clock::sleepMs(100);
        if (ret == 0) return true;
    }
    KLOGE("reqDevUpgradeR failed");
    return false;
}

// Passing pauseAfterFailure as false skips the 100 ms pause after a failed reopen.
bool reopen(DevUpgradePrivate& d, int seconds, int steps, bool pauseAfterFailure = true) {
    if (d.reopenWithDelay(seconds, steps)) return true;
    KLOGE("reopenWithDelay failed");
    if (pauseAfterFailure) Clock::sleepMs(100);
    return false;
}

// -2 ends with DevUgErrTooOld and any other negative value with DevUgErrNone, both at -3; zero or
// above reports 100.
void reportResult(DevUpgradePrivate& d, int ret) {
    if (ret == -2) {
        KLOGE("upgrade package is too old");
        d.callback(-3, DevUgErrTooOld);
    } else if (ret < 0) {
        KLOGE("upgrade failed");
        d.callback(-3, DevUgErrNone);
    } else {
        KLOGI("upgrade successfully!");
        d.callback(100, DevUgErrNone);
    }
}

void logUpgradeVersion(DevUpgradePrivate& d, uint32_t ver, int product) {
    KLOGI("upgrade version: 0x%08x, product = %d", ver, product);
    KLOGI("upgrade type1 = %d", static_cast<int>(d.upgradeType));
}

// Adapts the file-copy progress callback to progressRelay by dropping the file name.
std::function<void(const std::string&, int)> mtpRelay(DevUpgradePrivate& d, int divisor, int base) {
    auto relay = d.progressRelay(divisor, base);
    return [relay](const std::string&, int percent) { relay(percent); };
}

} // namespace

// Sends command set 5, id 0 to receiver 1 with payload byte 1 and a fixed length of 13. A failed
// send is only logged and paused on, never returned.
void notifyCameraStart(DevUpgradePrivate& d) {
    KLOGI("notify camera start");
    int ret = -1;
    if (d.devp != nullptr && d.devp->conn) {
        Engine& engine = d.devp->conn->engine();
        DevMsg msg = engine.message(5, 0, 1);
        msg.frameType = 0;
        msg.seq = 0;
        msg.receiverIdx = 0;
        msg.sender = kNodeHostUsb;
        msg.senderIdx = 0;
        msg.linkMode = kLinkUsbVideo;
        msg.payload[0] = 1;
        msg.len = 13;
        ret = engine.sendMsgAsyncDirectly(&msg) >= 0 ? 0 : -1;
    }
    if (ret != 0) {
        KLOGE("sendMsgAsyncDirectly failed");
        Clock::sleepMs(100);
    }
    KLOGI("notify camera end");
}

// Polls up to limit times, waitMs apart with a progress step each, plus one last check: limit 40
// at 2000 ms allows about 80 s. Returns true as soon as the program no longer answers.
bool waitCameraLeave(DevUpgradePrivate& d, int limit, long long waitMs) {
    // The upgrade program's own answer (extension unit or MTP channel): it stops once the camera reboots.
    auto answering = [&d] {
        return d.devp != nullptr && d.devp->conn && ugGetProgramVer(*d.devp->conn) != 0;
    };
    for (int i = 0; i < limit; ++i) {
        if (!answering()) return true;
        Clock::sleepMs(waitMs);
        d.stepProgress();
    }
    if (!answering()) return true;
    KLOGE("wait for device leaving timeout");
    return false;
}

bool cameraRunsVersion(DevUpgradePrivate& d, uint32_t version) {
    const std::string running = d.device ? d.device->devVersion() : std::string();
    // The running version text is compared with the package version in its packed form.
    if (versionFromText(running) == version) return true;
    KLOGE("camera runs version %s after the upgrade, package version is 0x%08x", running.c_str(), version);
    return false;
}

// Returns 0 with both paths set, -2 for a package too old for an old chip, or -1.
int prepareFirmware(DevUpgradePrivate& d, PreparedFirmware& out) {
    const Device::DevInfo info = d.device->devInfo();
    FwStore store(info.productName, info.firmwareType, info.platform, d.fwDir);
    const std::string name = store.findLatest();
    if (name.empty()) {
        KLOGE("cannot find valid firmware");
        return -1;
    }
    out.mainPath = d.fwDir + name;
    PkgUg main(out.mainPath, info, 0);
    if (!main.verify()) {
        KLOGE("main package check failed: %s", out.mainPath.c_str());
        return -1;
    }
    const int camSoc = d.device->socVer();
    // A package soc version of 0 accepts any camera.
    if (main.socVersion() != 0 && main.socVersion() != camSoc) {
        KLOGE("firmware soc version mismatch: %d vs %d", camSoc, static_cast<int>(main.socVersion()));
        return -1;
    }
    if (isOldChip(info.platform) && main.version() <= kOldChipVersion) {
        KLOGE("upgrade package is too old 1");
        return -2;
    }
    // Not an error: an old package for product 2 switches the upgrade to UVC instead.
    if (productOf(d) == 2 && main.version() <= kProduct2OldVersion) {
        KLOGW("upgrade package is too old 2");
        d.upgradeType = DevUgTypeUvc;
    }
    out.mainVersion = main.version();
    // The same name generateUgsysFwPackage() writes, next to the main package.
    out.ugsysPath = d.fwDir + "Ugsys_" + name;
    // A package generated afresh that still fails its check is made again a bounded number of times: a
    // generator that keeps producing a bad file would otherwise loop for ever.
    for (int generation = 0; generation <= kUgsysRegenerations; ++generation) {
        // A Ugsys_ file already present is reused and is generated only when absent, so a bad one
        // must be removed before the next round.
        if (!std::filesystem::exists(out.ugsysPath) && !main.generateUgsysFwPackage()) {
            KLOGE("generateUgsysFwPackage failed");
            return -1;
        }
        PkgUg ugsys(out.ugsysPath, info, 1);
        if (ugsys.verify()) return 0;
        KLOGE("upgrade package check failed: %s", out.ugsysPath.c_str());
        removeFile(out.ugsysPath);
    }
    return -1;
}

// Installs one package by patch. The header skeleton goes up compressed and the camera rebuilds an
// image from it; that image comes back, a patch list from it to the package goes up, and
// patchAndInstall applies it. Each failure path removes the temporary files made so far.
bool installPatchPackage(DevUpgradePrivate& d, const std::string& packagePath, bool ugsys) {
    const long long start = nowMs();
    PkgUg pkg(packagePath, d.device ? d.device->devInfo() : Device::DevInfo{}, ugsys ? 1 : 0);
    const std::string header = d.fwDir + "fwheader.bin";
    std::vector<uint32_t> offsets;
    if (!pkg.generateFwHeader(header, offsets)) {
        KLOGE("generate patch file header failed");
        return false;
    }
    const std::string headerLzma = header + ".lzma";
    // The uncompressed skeleton is removed whether or not compression succeeded.
    if (!compressFile(header, headerLzma)) {
        KLOGE("compress failed: %s", header.c_str());
        removeFile(header);
        return false;
    }
    removeFile(header);

    std::unique_ptr<UgLink> link = linkOf(d);
    const ProgressStep step = [&d] { d.stepProgress(); };
    if (!link || !fileUploadByUvc(*link, headerLzma, kCameraFw, true, 0, step)) {
        KLOGE("fileUploadByUvc failed: %s", headerLzma.c_str());
        removeFile(headerLzma);
        return false;
    }
    removeFile(headerLzma);

    const std::string devFw = d.fwDir + "devFw.bin";
    // A failed request of the extension unit ends a download at once; the image is asked for again a few
    // times before the installation gives up (the camera rebuilds it from the same skeleton).
    bool downloaded = false;
    // Each try asks for pkgSize() bytes, the length of the package being installed.
    for (int attempt = 0; attempt < kDownloadAttempts && !downloaded; ++attempt)
        downloaded = d.downloadFile(kCameraFw, devFw, pkg.pkgSize(), true);
    if (!downloaded) {
        KLOGE("download fwpkg failed");
        removeFile(devFw);
        return false;
    }
    d.logProgress();

    const std::string patch = d.fwDir + "patch.bin";
    // The offsets from generateFwHeader mark the camera packet positions within the package.
    if (!buildPatchList(d, devFw, packagePath, patch, offsets, ugsys ? 2 : 10)) {
        KLOGE("generate bsdiff patch list failed: %s, %s", devFw.c_str(), packagePath.c_str());
        removeFile(devFw);
        removeFile(patch);
        return false;
    }
    KLOGI("bsdiff successfully: %s, %s", devFw.c_str(), packagePath.c_str());
    removeFile(devFw);
    std::error_code ec;
    const unsigned long patchSize = static_cast<unsigned long>(std::filesystem::file_size(patch, ec));
    // Only a warning: a patch over half the package size is still uploaded.
    if (patchSize > pkg.pkgSize() / 2) KLOGW("How can be fw bs patch so large %lu", patchSize);
    KLOGI("firmware package bspatch size = %lu", patchSize);

    if (!fileUploadByUvc(*link, patch, kCameraPatch, false, ugsys ? 8 : 28, step)) {
        KLOGE("fileUploadByUvc failed: %s", patch.c_str());
        removeFile(patch);
        return false;
    }
    removeFile(patch);

    return patchAndInstall(d, *link, pkg.buildTypeCode(), pkg.version(), ugsys, start);
}

// Applies the uploaded patch on the camera, renames the result into place, waits for the camera to
// leave the upgrade program, then reopens it.
bool patchAndInstall(DevUpgradePrivate& d, UgLink& link, int buildType, uint32_t version, bool ugsys,
                     long long start) {
    Clock::sleepMs(300);
    char text[64];
    std::snprintf(text, sizeof text, "/app/updater/fw#/app/updater/fw#%s#", kCameraPatch);
    if (!ugUpCmd(link, UG_UVC_UP_CMD_BSPATCH, reinterpret_cast<const uint8_t*>(text), std::strlen(text))) {
        KLOGE("UG_UVC_UP_CMD_BSPATCH failed");
        return false;
    }
    Clock::sleepMs(100);
    UgBlock state{};
    // The first state read must echo the bspatch command; its byte 1 then seeds the polling loop.
    if (link.ugUpCmdState(state) != 0 || state[0] != UG_UVC_UP_CMD_BSPATCH) {
        KLOGE("invalid bspatch state data[0] = %d", state[0]);
        return false;
    }
    KLOGI("start bspatch fw successfully");
    // On byte 1, done ends the loop and failed or idle fail at once. Anything else is read again a
    // second later, at most kBspatchStateReads times.
    for (int read = 0; read < kBspatchStateReads; ++read) {
        if (state[1] == kUgCmdDone) {
            KLOGI("bspatch fw successfully");
            break;
        }
        if (state[1] == kUgCmdFailed) {
            KLOGE("bspatch state failed");
            return false;
        }
        if (state[1] == kUgCmdIdle) {
            KLOGE("bspatch state idle");
            return false;
        }
        Clock::sleepMs(1000);
        state.fill(0);
        if (link.ugUpCmdState(state) != 0) {
            KLOGE("get bspatch state failed");
            return false;
        }
        if (state[0] != UG_UVC_UP_CMD_BSPATCH) {
            KLOGE("invalid bspatch state data[0] = %d", state[0]);
            return false;
        }
    }
    // A patch still running after the last read goes on to the rename; the camera's rename checks the image.
    KLOGI("bspatch fw end successfully");
    d.stepProgress();
    d.logProgress();

    Clock::sleepMs(300);
    if (!ugUpCmd(link, UG_UVC_UP_CMD_FREE_SOURCE)) {
        KLOGE("UG_UVC_UP_CMD_FREE_SOURCE failed");
        return false;
    }
    Clock::sleepMs(300);
    // Failures of these housekeeping commands are only warned about.
    for (const char* cmd : {"rm -f /app/updater/fwpt &", "echo 3 > /proc/sys/vm/drop_caches; free &"}) {
        if (!ugSyscall(link, cmd)) KLOGW("ugSyscall failed: %s", cmd);
        Clock::sleepMs(300);
    }

    // Rename arguments: byte 0 build type, bytes 1-4 version big-endian (0x01020304 gives 01 02 03
    // 04), then the 16 path characters without a NUL, 21 bytes in all.
    uint8_t rename[1 + 4 + 16] = {};
    rename[0] = static_cast<uint8_t>(buildType);
    putBe32(rename + 1, version);
    const char renamePath[] = "/app/updater/fw ";
    std::memcpy(rename + 5, renamePath, sizeof renamePath - 1);
    if (!ugUpCmd(link, UG_UVC_UP_CMD_RENAME_FW, rename, 5 + sizeof renamePath - 1)) {
        KLOGE("UG_UVC_UP_CMD_RENAME_FW failed");
        return false;
    }
    KLOGI("upgrade take %lld ms", elapsedMs(start));

    // After an upgrade-system install of type DevUgTypeUvcMtp, the camera is asked to come back in
    // MTP mode.
    if (ugsys && d.upgradeType == DevUgTypeUvcMtp && d.device)
        d.device->reqDevUpgradeR(Device::DevModeMtp, 0);

    // Progress is stepped up to limit (21 or 90) while polling every 2 or 3 s. While the
    // identification text names the updater or the ferry program the camera has not left it; any
    // other answer, including an empty one from a failed read, ends the wait with a reopen.
    const int limit = ugsys ? 21 : 90;
    for (int poll = 0; poll < kRebootPolls; ++poll) {
        for (int s = 0; s < (ugsys ? 2 : 3); ++s) {
            Clock::sleepMs(1000);
            if (d.progress < limit) d.stepProgress();
        }
        const std::string magic = transFileMagicGet(link);
        if (magic == kMagicUpdater || magic == kMagicFerry) continue;
        KLOGI("upgrade take %lld ms", elapsedMs(start));
        d.callback(limit);
        return d.reopenWithDelay(18, ugsys ? 6 : 8);
    }
    KLOGI("timeout upgrade take %lld ms", elapsedMs(start));
    KLOGW("upgrade timeout");
    return false;
}

// Upgrades through UVC: the upgrade system first, then the main system by patch, or by MTP copy
// when the type is DevUgTypeUvcMtp and the camera is in MTP mode.
int devMainSys(DevUpgradePrivate& d) {
    PreparedFirmware fw;
    const int prepared = prepareFirmware(d, fw);
    if (prepared != 0) return prepared;
    d.callback(1);
    const int product = productOf(d);
    const Device::DevInfo info = d.device->devInfo();
    bool ugsysUpdated = false;

    // Old chips running an old version get the upgrade system by bootstrap from the updater file
    // system cut out of the Ugsys_ package.
    if (versionFromText(d.device->devVersion()) <= kOldChipVersion && isOldChip(info.platform)) {
        notifyCameraStart(d);
        const std::string ugfs = d.fwDir + "ugfs.bin";
        PkgUg ugsys(fw.ugsysPath, info, 1);
        UpgradeIo io = upgradeIoFor(d);
        if (!ugsys.extractUpdaterFs(ugfs) || !bootstrapUgsys(io, ugfs)) {
            KLOGE("update ug_sys failed");
            return -3;
        }
        removeFile(ugfs);
        ugsysUpdated = true;
    } else {
        // A camera not in its main system skips this step and is reopened below; only a camera in
        // its main system is asked into UVC mode and patched.
        const Device::DevSysType sys = sysTypeOf(d);
        if (sys == Device::DevSysTypeUnknown) {
            KLOGE("unknown device system type");
            return -1;
        }
        if (sys == Device::DevSysTypeMain) {
            notifyCameraStart(d);
            if (!requestUpgradeMode(d, Device::DevModeUvc)) return -1;
            d.logProgress();
            if (!reopen(d, (product == 2 || product == 7) ? 12 : 7, 5)) return -3;
            d.logProgress();
            Clock::sleepMs(1000);
            if (!installPatchPackage(d, fw.ugsysPath, true)) {
                KLOGE("update upgrade system failed");
                return -3;
            }
            ugsysUpdated = true;
        }
    }

    d.logProgress();
    d.callback(27);
    // Every path that gets here removes the Ugsys_ package.
    removeFile(fw.ugsysPath);
    KLOGI("Enter upgrade system, progress: %d", d.progress);
    // When no upgrade system was installed above, the camera is only reopened here.
    if (!ugsysUpdated) {
        if (!reopen(d, (product == 2 || product == 7) ? 7 : 2, -1)) return -3;
        d.callback(27);
    }

    const bool mtpLink = d.device && d.device->devMode() == Device::DevModeMtp;
    if (d.upgradeType != DevUgTypeUvcMtp || !mtpLink) {
        if (!installPatchPackage(d, fw.mainPath, false)) {
            KLOGE("Update main system failed");
            return -3;
        }
        if (d.device) d.device->setDevSysType(Device::DevSysTypeMain);
        KLOGI("Upgrade done, progress: %d", d.progress);
    } else {
        if (d.device->mtpCopyFileToDir(fw.mainPath, ".", mtpRelay(d, 4, 27)) != 0) {
            KLOGE("Update main system failed");
            return -3;
        }
        d.callback(52);
        // After the copy, the flow waits for the camera to stop answering, reopens it and checks
        // that it runs the package's version.
        if (!waitCameraLeave(d, 40, product == 2 ? 3000 : 2000)) return -3;
        KLOGI("Upgrade done, wait for enter main system, progress: %d", d.progress);
        d.callback(92);
        if (!reopen(d, 18, 7, false)) return -3;
        if (!cameraRunsVersion(d, fw.mainVersion)) return -3;
        if (d.device) d.device->setDevSysType(Device::DevSysTypeMain);
    }
    d.callback(99);
    // The main package is deleted only after success.
    removeFile(fw.mainPath);
    return 0;
}

// Tries up to 10 stream activations 3 s apart, each failure reported as -2 with DevUgErrStream.
// Capture is stopped either way before the flow starts.
void uvcPatchUpgrade(DevUpgradePrivate& d) {
    KLOGI("enter uvc patch upgrade: %s", d.sn.c_str());
    bool probed = false;
    for (int attempt = 1; attempt <= 10; ++attempt) {
        if (d.streamActivate()) {
            probed = true;
            break;
        }
        KLOGW("streamActivate failed");
        d.callback(-2, DevUgErrStream);
        if (attempt < 10) Clock::sleepMs(3000);
    }
    d.frames.stopCapture();
    if (!probed) {
        d.setUpgradePause(false);
        d.callback(-3, DevUgErrNone);
        return;
    }
    d.callback(0);
    const int ret = devMainSys(d);
    d.setUpgradePause(false);
    reportResult(d, ret);
    KLOGD("quit uvc patch upgrade");
}

// Upgrades over MTP. When the type is not DevUgTypeMtp, the UVC flow runs instead and 0 is
// returned, as that flow reports its own result.
int mtpFlow(DevUpgradePrivate& d) {
    if (d.upgradeType != DevUgTypeMtp) {
        KLOGI("mtp upgrade not support, change to uvc upgrade");
        uvcPatchUpgrade(d);
        return 0;
    }
    PreparedFirmware fw;
    const int prepared = prepareFirmware(d, fw);
    if (prepared != 0) return prepared;
    d.callback(1);
    const int product = productOf(d);
    const Device::DevSysType startSys = sysTypeOf(d);
    bool ugsysUpdated = false;
    if (startSys == Device::DevSysTypeUnknown) {
        KLOGE("unknown device system type");
        return -1;
    }
    if (startSys == Device::DevSysTypeMain) {
        notifyCameraStart(d);
        if (!requestUpgradeMode(d, Device::DevModeMtp)) return -1;
        d.logProgress();
        if (!reopen(d, 10, 5)) return -3;
        d.logProgress();
        d.setUpgradePause(true);
        Clock::sleepMs(1000);
        // The Ugsys_ package is copied, then renamed on the camera to the main package's file
        // name, with up to three tries 1 s apart.
        if (d.device->mtpCopyFileToDir(fw.ugsysPath, ".", mtpRelay(d, 11, 6)) != 0) {
            KLOGE("upload file failed, update upgrade system failed");
            return -3;
        }
        Clock::sleepMs(2000);
        bool renamed = false;
        for (int i = 0; i < 3 && !renamed; ++i) {
            renamed = d.device->mtpRenameFile(fileName(fw.ugsysPath), fileName(fw.mainPath)) == 0;
            if (!renamed) {
                KLOGW("rename file failed, try again");
                Clock::sleepMs(1000);
            }
        }
        if (!renamed) {
            KLOGE("rename file failed, update upgrade system failed");
            return -3;
        }
        ugsysUpdated = true;
    }
    d.logProgress();
    removeFile(fw.ugsysPath);
    // After an upgrade-system copy, the camera must leave and come back before the main package
    // goes over.
    if (ugsysUpdated) {
        if (!waitCameraLeave(d, 15, 2000)) return -3;
        if (!reopen(d, 18, 6, false)) return -3;
    } else {
        KLOGI("no main system upgrade");
    }
    KLOGI("Enter upgrade system, progress: %d", d.progress);
    d.callback(36);
    // Only a camera that started in the upgrade system, or whose upgrade system was just replaced,
    // gets the main package.
    if (startSys == Device::DevSysTypeUpgrade || ugsysUpdated) {
        if (startSys == Device::DevSysTypeUpgrade) {
            if (!reopen(d, (product == 2 || product == 7) ? 7 : 2, -1)) return -3;
            d.callback(36);
            d.setUpgradePause(true);
        }
        if (d.device->mtpCopyFileToDir(fw.mainPath, ".", mtpRelay(d, 7, 36)) != 0) {
            KLOGE("Update main system failed");
            return -3;
        }
        d.callback(51);
        if (!waitCameraLeave(d, 40, product == 2 ? 3000 : 2000)) return -3;
        KLOGI("Upgrade done, wait for enter main system, progress: %d", d.progress);
        d.callback(91);
        if (!reopen(d, 18, 8, false)) return -3;
        if (!cameraRunsVersion(d, fw.mainVersion)) return -3;
        if (d.device) d.device->setDevSysType(Device::DevSysTypeMain);
    }
    KLOGI("Upgrade done, progress: %d", d.progress);
    d.callback(99);
    removeFile(fw.mainPath);
    return 0;
}

void mtpUpgrade(DevUpgradePrivate& d) {
    KLOGI("enter mtp upgrade: %s", d.sn.c_str());
    d.callback(0);
    // mtpFlow's return value is used only for a true MTP upgrade.
    if (d.upgradeType != DevUgTypeMtp) {
        // The UVC path reports its own result.
        mtpFlow(d);
        KLOGD("quit mtp patch upgrade");
        return;
    }
    const int ret = mtpFlow(d);
    d.setUpgradePause(false);
    reportResult(d, ret);
    KLOGD("quit mtp patch upgrade");
}

void firmwareUpgrade(DevUpgradePrivate& d) {
    const Device::DevInfo info = d.device->devInfo();
    const std::string extracted = extractChipPackage(d.fwFile, info.platform, d.fwDir);
    if (extracted.empty()) {
        d.callback(-3, DevUgErrFirmware);
        return;
    }
    {
        // Scoped so this PkgUg ends before the FwStore below is used.
        PkgUg pkg(extracted, info, 0);
        if (!pkg.verify()) {
            d.callback(-3, DevUgErrFirmware);
            return;
        }
    }
    FwStore store(info.productName, info.firmwareType, info.platform, d.fwDir);
    store.removeOthers(fileName(extracted));

    const uint32_t ver = ugProgramVersion(d);
    const int product = productOf(d);
    logUpgradeVersion(d, ver, product);
    // Products 0, 1 and 4-7 always go by UVC; 2 and 3 go by DevUgTypeUvcMtp while the upgrade
    // program is below kUgProgramMtpVersion; otherwise the type already set stays.
    if (product == 0 || product == 1 || (product >= 4 && product <= 7))
        d.upgradeType = DevUgTypeUvc;
    else if ((product == 2 || product == 3) && ver < kUgProgramMtpVersion)
        d.upgradeType = DevUgTypeUvcMtp;
    KLOGI("upgrade type2 = %d", static_cast<int>(d.upgradeType));
    if (d.upgradeType == DevUgTypeMtp)
        mtpUpgrade(d);
    else
        uvcPatchUpgrade(d);
}

// Product 4 with serial X9 and time text t gives lark_t_X9.tar.gz; product 3 or any number outside
// 0-7 takes zelvix.
std::string logArchiveName(int productType, const std::string& sn, const std::string& timeText) {
    static const char* const words[] = {"wren", "wren4k", "wren2", nullptr,
                                        "lark", "lark4k", "ox",    "link_box"};
    const char* word =
        (productType >= 0 && productType < 8 && words[productType]) ? words[productType] : "zelvix";
    return std::string(word) + "_" + timeText + "_" + sn + ".tar.gz";
}

namespace {

std::string localTimeText() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    // The format has no colons, so the text can sit inside a file name.
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H-%M-%S", &tm);
    return buf;
}

// Asks the upgrade program to reboot, sets the registry's upgrade serial to empty, and always
// returns false so callers can return it as their failure.
bool rebootExitUvc(DevUpgradePrivate& d) {
    std::unique_ptr<UgLink> link = linkOf(d);
    if (!link || !ugSyscall(*link, "reboot")) KLOGE("ugSyscall failed: %s", "reboot");
    DevicesInternals::setUgSn(Devices::get(), "");
    return false;
}

bool rebootExitMtp(DevUpgradePrivate& d) {
    if (d.devp == nullptr || !d.devp->conn || ugRunShellCmd(*d.devp->conn, "reboot &") != 0)
        KLOGE("require device reboot failed");
    DevicesInternals::setUgSn(Devices::get(), "");
    return false;
}

// From the main system, the camera is first told to prepare its log and moved into MTP mode. The
// log is then copied into the updater directory by shell command and fetched over MTP, and success
// is judged by whether the target file exists.
bool retrieveLogMtp(DevUpgradePrivate& d, const std::string& target) {
    if (sysTypeOf(d) == Device::DevSysTypeMain) {
        if (d.device->cameraSetPrepareLogR() != 0) {
            d.setUpgradePause(false);
            return false;
        }
        Clock::sleepMs(1000);
        if (ugRequirePrepareLog(*d.devp->conn) != 0 || d.device->reqDevUpgradeR(Device::DevModeMtp, 0) != 0) {
            d.setUpgradePause(false);
            return false;
        }
        if (!reopen(d, 12, -1)) return rebootExitMtp(d);
    }
    d.setUpgradePause(true);
    if (d.devp != nullptr && d.devp->conn &&
        ugRunShellCmd(*d.devp->conn, "cp /log/quen_log.tar.gz /app/updater/") == 0) {
        Clock::sleepMs(2000);
        d.device->mtpCopyFileFromDir("quen_log.tar.gz", target, {});
        Clock::sleepMs(1000);
        if (ugRunShellCmd(*d.devp->conn, "reboot &") == 0) {
            if (d.reopenWithDelay(12, -1)) d.setUpgradePause(false);
            return std::filesystem::exists(target);
        }
    }
    KLOGE("require device reboot failed");
    return rebootExitMtp(d);
}

// errType becomes 1 only when the stream cannot be activated. The packed log's size comes from
// bytes 1-4 of the pack-log state.
bool retrieveLogUvc(DevUpgradePrivate& d, const std::string& target, int& errType) {
    const bool probed = d.streamActivate();
    d.frames.stopCapture();
    if (!probed) {
        KLOGW("streamActivate failed");
        errType = 1;
        d.setUpgradePause(false);
        return false;
    }
    if (sysTypeOf(d) == Device::DevSysTypeMain) {
        if (d.device->cameraSetPrepareLogR() != 0) {
            d.setUpgradePause(false);
            return false;
        }
        Clock::sleepMs(1000);
        if (d.device->reqDevUpgradeR(Device::DevModeUvc, 0) != 0) {
            d.setUpgradePause(false);
            return false;
        }
        if (!reopen(d, 12, -1)) return rebootExitUvc(d);
    }
    d.setUpgradePause(true);
    std::unique_ptr<UgLink> link = linkOf(d);
    if (!link || !ugUpCmd(*link, UG_UVC_UP_CMD_PACK_LOG)) {
        KLOGE("UG_UVC_UP_CMD_PACK_LOG failed");
        return rebootExitUvc(d);
    }
    Clock::sleepMs(2000);
    UgBlock state{};
    if (link->ugUpCmdState(state) != 0) {
        KLOGE("get UG_UVC_UP_CMD_PACK_LOG state failed");
        return rebootExitUvc(d);
    }
    if (state[0] != UG_UVC_UP_CMD_PACK_LOG) {
        KLOGE("invalid UG_UVC_UP_CMD_PACK_LOG state data[0] = %d", state[0]);
        return rebootExitUvc(d);
    }
    const uint32_t size = getLe32(state.data() + 1);
    if (size == 0) {
        KLOGE("get log file size failed");
        return rebootExitUvc(d);
    }
    if (!d.downloadFile(kCameraLog, target, size, false)) {
        KLOGE("download failed");
        return rebootExitUvc(d);
    }
    if (!ugSyscall(*link, "reboot")) {
        KLOGE("ugSyscall failed: %s", "reboot");
        return rebootExitUvc(d);
    }
    // Dropped before reopenWithDelay, since the link must not outlive the connection it wraps.
    link.reset();
    if (d.reopenWithDelay(12, -1)) d.setUpgradePause(false);
    return true;
}

} // namespace

bool retrieveLog(DevUpgradePrivate& d, int& errType) {
    errType = 0;
    const int product = productOf(d);
    const std::string target = d.logDir + logArchiveName(product, d.sn, localTimeText());
    const uint32_t ver = ugProgramVersion(d);
    logUpgradeVersion(d, ver, product);
    // Unlike firmwareUpgrade, any product with an upgrade program below kUgProgramMtpVersion is
    // moved to UVC here.
    if (product == 0 || product == 1 || (product >= 4 && product <= 7) || ver < kUgProgramMtpVersion)
        d.upgradeType = DevUgTypeUvc;
    KLOGI("upgrade type2 = %d", static_cast<int>(d.upgradeType));
    if (d.upgradeType == DevUgTypeMtp) return retrieveLogMtp(d, target);
    return retrieveLogUvc(d, target, errType);
}

// Without a device the task fails at once; a task type other than upgrade or log does nothing.
void runUpgradeTask(DevUpgradePrivate& d) {
    if (!d.device) {
        d.callback(-3, DevUgErrNone);
        return;
    }
    if (d.taskType == DevUgTaskUpgrade) {
        firmwareUpgrade(d);
    } else if (d.taskType == DevUgTaskLog) {
        int errType = 0;
        if (retrieveLog(d, errType))
            d.callback(100, DevUgErrNone);
        else
            d.callback(-3, static_cast<DevUgErrType>(errType));
    }
}

} // namespace korvel
