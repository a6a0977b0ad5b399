/*
 * Rebuilds a camera's updater partition over its upgrade link. It uploads a compressed helper,
 * unpacks and starts it through shell messages, then reopens the camera and polls for the helper's
 * magic. Next it uploads bspatch, copies the current partition out with dd, downloads that copy
 * and diffs it locally against the new image. It uploads the patch, has the camera apply it and
 * format the partition from the result, then enters the updater. UpgradeIo carries every task
 * dependency as a callback, and the link must be fetched again after each reopen because the
 * connection changes.
 */
#include "korvel/upgrade/bootstrap_ugsys.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "korvel/base/clock.h"
#include "korvel/device/device_private.h"
#include "korvel/log/log.h"
#include "korvel/upgrade/bsdiff.h"
#include "korvel/upgrade/dev_upgrade_private.h"

namespace korvel {
namespace {

// waitForHelper reads the magic at most this many times, 2 s apart.
constexpr int kMagicAttempts = 3;
// The dd block size in bytes (bs=2k). The count is the image size divided by it and truncated,
// e.g. a 5,000,000-byte image gives count=2441.
constexpr long long kImageBlock = 2048;
// Sent as the first byte of the format payload; dd reads the same partition number (/dev/mtd6).
constexpr uint8_t kUpdaterMtd = 6;

// Asks the callback for the link each time. A pointer kept across a reopen belongs to the previous
// connection.
UgLink* requireLink(UpgradeIo& io) {
    UgLink* link = io.link ? io.link() : nullptr;
    if (link == nullptr) KLOGE("device cannot be null");
    return link;
}

// These helpers skip any callback that is not set, and sleepSteps falls back to a plain sleep
// without progress.
void step(UpgradeIo& io) {
    if (io.stepProgress) io.stepProgress();
}
void sleepSteps(UpgradeIo& io, long long ms, int steps) {
    if (io.sleepWithProgress)
        io.sleepWithProgress(ms, steps);
    else
        Clock::sleepMs(ms);
}
void logProgress(UpgradeIo& io) {
    if (io.logProgress) io.logProgress();
}

bool syscallLogged(UgLink& link, const std::string& text) {
    KLOGD("%s", text.c_str());
    if (!ugSyscall(link, text)) {
        KLOGE("ugSyscall failed: %s", text.c_str());
        return false;
    }
    return true;
}

// Sends the three shell messages in order, 1 s apart, fetching the link again before each. Any
// failed send waits 1 s and ends the chain with false.
bool startHelper(UpgradeIo& io) {
    const char* const texts[] = {
        "cd /log&&mv fr frx.lzma&&lzma -d frx.lzma",
        "cd /log&&mv frx fry&&chmod +x fry&",
        "cd /log&&mv fry t&&sleep 2&& ./t&",
    };
    bool first = true;
    for (const char* text : texts) {
        if (!first) Clock::sleepMs(1000);
        first = false;
        UgLink* link = requireLink(io);
        KLOGI("%s", text);
        if (link == nullptr || !sendShellMessage(*link, text)) {
            KLOGE("sendMsgAsyncDirectly failed");
            Clock::sleepMs(1000);
            return false;
        }
    }
    return true;
}

// A missing link counts as a failed attempt. With three attempts it reads the magic at most three
// times, waiting 2 s between reads.
bool waitForHelper(UpgradeIo& io) {
    for (int attempt = 1;; ++attempt) {
        UgLink* link = io.link ? io.link() : nullptr;
        if (link != nullptr && transFileMagicGet(*link) == kMagicFerry) return true;
        if (attempt >= kMagicAttempts) {
            KLOGE("run fry failed, will quit");
            return false;
        }
        KLOGW("run fry failed, will try again");
        Clock::sleepMs(2000);
    }
}

} // namespace

UpgradeIo upgradeIoFor(DevUpgradePrivate& d) {
    UpgradeIo io;
    // Shared by every copy of the callback, it pairs the connection with the link made for it. A
    // new connection replaces the pair and destroys the previous link.
    auto holder = std::make_shared<std::pair<DeviceConnection*, std::unique_ptr<UgLink>>>();
    // The callbacks hold d by reference, so the returned UpgradeIo must not outlive the task.
    io.link = [&d, holder]() -> UgLink* {
        DeviceConnection* conn = d.devp != nullptr ? d.devp->conn.get() : nullptr;
        if (conn == nullptr) return nullptr;
        if (holder->first != conn) *holder = {conn, ugLinkFor(*conn)};
        return holder->second.get();
    };
    io.reopenWithDelay = [&d](int seconds, int steps) { return d.reopenWithDelay(seconds, steps); };
    io.sleepWithProgress = [&d](long long ms, int steps) { d.sleepWithProgress(ms, steps); };
    // For other task types stepProgress stays empty, so step() does nothing and the uploads
    // receive it empty.
    if (d.taskType == DevUgTaskUpgrade) io.stepProgress = [&d] { d.stepProgress(); };
    io.logProgress = [&d] { d.logProgress(); };
    io.download = [&d](const std::string& cameraPath, const std::string& localPath, uint32_t length) {
        return d.downloadFile(cameraPath, localPath, length, false);
    };
    // chip stays empty when the task holds no device; here it is only logged.
    if (d.devp != nullptr) io.chip = d.devp->devInfoCopy().platform;
    io.fwDir = d.fwDir;
    io.patchDir = d.patchDir;
    return io;
}

bool bootstrapUgsys(UpgradeIo& io, const std::string& imagePath) {
    const auto started = Clock::now();
    KLOGI("platform type: %s, %s", io.chip.c_str(), imagePath.c_str());

    std::error_code ec;
    // The image size sets both the dd block count and the download length.
    const auto imageSize = std::filesystem::file_size(imagePath, ec);
    if (ec) {
        KLOGE("file does not exist: %s", imagePath.c_str());
        return false;
    }

    const std::string ferryLzma = io.patchDir + "ferry.lzma";
    UgLink* link = requireLink(io);
    if (link == nullptr) return false;
    if (!fileUploadSyscallV0(*link, ferryLzma, "/log/fr", io.stepProgress)) {
        KLOGE("fileUploadSyscallV0 failed: %s", ferryLzma.c_str());
        return false;
    }
    KLOGW("fileUploadSyscallV0 done");
    logProgress(io);

    // Four pauses of 3.75 s, 15 s in all, each advancing progress once.
    for (int i = 0; i < 4; ++i) {
        Clock::sleepMs(3750);
        step(io);
    }
    logProgress(io);

    if (!startHelper(io)) return false;
    step(io);
    logProgress(io);

    // After the helper starts the camera is reopened, and every later link comes from the new
    // connection.
    if (!io.reopenWithDelay || !io.reopenWithDelay(4, 1)) {
        KLOGE("reopenWithDelay failed");
        return false;
    }
    logProgress(io);

    if (!waitForHelper(io)) return false;
    step(io);
    logProgress(io);

    // Fetched again because the link from before the reopen belonged to the old connection.
    if ((link = requireLink(io)) == nullptr) return false;
    const std::string bspatchLzma = io.patchDir + "bspatch.lzma";
    if (!fileUploadByUvc(*link, bspatchLzma, "/app/updater/bspatch.lzma", false, 0)) {
        KLOGE("fileUploadByUvc failed: %s", bspatchLzma.c_str());
        return false;
    }
    if (!syscallLogged(*link, "lzma -d /app/updater/bspatch.lzma &")) return false;
    char dd[96];
    // dd copies whole 2 KiB blocks in the background, and the 3 s sleep after it gives it time to
    // run.
    std::snprintf(dd, sizeof(dd), "dd if=/dev/mtd6 of=/app/updater/ug bs=2k count=%d &",
                  static_cast<int>(static_cast<long long>(imageSize) / kImageBlock));
    if (!syscallLogged(*link, dd)) return false;
    sleepSteps(io, 3000, 1);
    logProgress(io);

    const std::string ugBin = io.fwDir + "ug.bin";
    // ug.bin holds the camera's current partition and becomes the old side of the diff.
    if (!io.download || !io.download("/app/updater/ug", ugBin, static_cast<uint32_t>(imageSize))) {
        KLOGE("download failed");
        return false;
    }
    logProgress(io);

    const std::string patchBin = io.fwDir + "patch.bin";
    if (bsdiffFile(ugBin, imagePath, patchBin) != 0) {
        KLOGE("bsdiff failed %s, %s", ugBin.c_str(), imagePath.c_str());
        return false;
    }
    KLOGI("bsdiff successfully %s, %s", ugBin.c_str(), imagePath.c_str());
    // The error from removal is ignored, so a leftover ug.bin does not stop the upgrade.
    std::filesystem::remove(ugBin, ec);
    step(io);
    logProgress(io);

    if ((link = requireLink(io)) == nullptr) return false;
    if (!fileUploadByUvc(*link, patchBin, "/log/ugpt", false, 3, io.stepProgress)) {
        KLOGE("fileUploadByUvc failed: %s", patchBin.c_str());
        return false;
    }
    std::filesystem::remove(patchBin, ec);
    logProgress(io);

    // Resources are freed and caches dropped before bspatch patches ug in place in the background.
    // The 10 s wait follows that patch.
    if (!ugUpCmd(*link, UG_UVC_UP_CMD_FREE_SOURCE)) {
        KLOGE("UG_UVC_UP_CMD_FREE_SOURCE failed");
        return false;
    }
    if (!syscallLogged(*link, "free; echo 3 > /proc/sys/vm/drop_caches; free &")) return false;
    if (!syscallLogged(*link, "chmod +x /app/updater/bspatch")) return false;
    Clock::sleepMs(10);
    if (!syscallLogged(*link, "cd /app/updater&&./bspatch ug ug /log/ugpt &")) return false;
    sleepSteps(io, 10000, 2);
    logProgress(io);

    static const char kUpdaterImage[] = "/app/updater/ug";
    // The partition number byte followed by the path with its terminating zero: 1 + 16 = 17 bytes.
    uint8_t format[1 + sizeof(kUpdaterImage)] = {kUpdaterMtd};
    std::memcpy(format + 1, kUpdaterImage, sizeof(kUpdaterImage));
    if (!ugUpCmd(*link, UG_UVC_UP_CMD_UBI_FORMAT, format, sizeof(format))) {
        KLOGE("ubi format failed");
        return false;
    }
    KLOGI("format updater.ubi successfully");
    sleepSteps(io, 3000, 1);
    logProgress(io);

    if (!ugUpCmd(*link, UG_UVC_UP_CMD_ENTER_UPGRADE)) {
        KLOGE("ubi format failed");
        return false;
    }
    sleepSteps(io, 2000, 1);
    logProgress(io);

    // A longer reopen follows entering upgrade. Success requires the new link to report
    // kMagicUpdater.
    if (!io.reopenWithDelay || !io.reopenWithDelay(16, 4)) {
        KLOGE("reopenWithDelay failed");
        return false;
    }
    logProgress(io);

    link = requireLink(io);
    if (link == nullptr || transFileMagicGet(*link) != kMagicUpdater) {
        KLOGE("run upgrade fry failed");
        Clock::sleepMs(1000);
        return false;
    }
    KLOGI("enter upgrade take %lld ms",
          static_cast<long long>(
              std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count()));
    return true;
}

} // namespace korvel
