/*
 * Runs, one loop pass at a time, either an FTP upload of a host file to the camera or the fetch of
 * the camera's packed log archive, spacing camera commands out by a pass counter before the
 * blocking transfer. run gives a pending upload precedence and starts the log download only on the
 * network or MTP link. Each sequence enables the camera's FTP service on its first pass, waits a
 * fixed number of passes, transfers and reports to the callback. It then disables the service,
 * clears its request and sets passes_ back to 0, which the other sequence relies on to start from
 * its own first pass.
 */
#include "korvel/device/network_file_step.h"

#include <filesystem>

#include "korvel/log/log.h"

namespace korvel {
namespace {

// Purpose codes sent with ftpConfig, so the enable and disable of one sequence carry the same
// code.
constexpr uint8_t kPurposeUpload = 1;
constexpr uint8_t kPurposeLog = 2;
// Passes before the upload starts: about 400 ms for the camera to start its FTP service.
constexpr int kUploadStartPass = 20;
// Log download: copy the upgrade history, pack the log folder, then fetch the archive.
constexpr int kHistoryCopyPass = 10;
// With passes_ set to 1 on the first call and raised by one on each later call, the pack goes out
// on the 40th call and the fetch runs on the 120th.
constexpr int kPackPass = 40;
constexpr int kFetchPass = 120;
// The file is put under this temporary name and given its own name only after the put returned 1.
constexpr const char* kUploadTempName = "Dev_Firmware.bin";
// Link modes as devMode reports them.
constexpr uint32_t kModeUsb = 0;
constexpr uint32_t kModeNet = 1;
constexpr uint32_t kModeMtp = 2;
constexpr int kProductKiteAir = 3;

// The last component of a host path, split at forward slashes and backslashes.
std::string lastComponent(const std::string& path) {
    // Both separators count, so "C:\fw\cam.bin" and "/fw/cam.bin" both give "cam.bin"; a path
    // without a separator comes back whole and one ending in a separator gives an empty name.
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

} // namespace

// The directory is joined as it is, so it must end in a separator. Example: type 3, mode 1, serial
// "K12" gives directory + "kite_air_" + stamp + "_R12.tar.gz"; on mode 0 the serial stays "K12",
// and an empty serial stays empty.
std::string logArchiveFileName(const std::string& directory, int productType, uint32_t devMode,
                               const std::string& serial, std::time_t when) {
    std::tm local{};
    // Host local time; the stamp uses dashes instead of colons so it is valid in a file name.
    localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H-%M-%S", &local);
    std::string sn = serial;
    if (productType == kProductKiteAir && devMode != kModeUsb && !sn.empty()) sn[0] = 'R';
    return directory + (productType == kProductKiteAir ? "kite_air" : "zelvix") + "_" + stamp + "_" + sn +
           ".tar.gz";
}

void NetworkFileStep::run(NetworkFileStepPort& port) {
    if (port.uploadPending()) {
        upload(port);
        return;
    }
    const uint32_t mode = port.devMode();
    // On the USB link a pending log request is left pending, not cleared.
    if (port.logPending() && (mode == kModeNet || mode == kModeMtp)) logDownload(port);
}

void NetworkFileStep::upload(NetworkFileStepPort& port) {
    // First pass only enables the service and returns, giving the camera passes to start it before
    // any connect.
    if (passes_ == 0) {
        port.ftpConfig(true, true, kPurposeUpload);
        passes_ = 1;
        return;
    }
    // The transfer runs on the 20th call, 19 calls after the enable.
    if (++passes_ < kUploadStartPass) return;

    const std::string path = port.uploadPath();
    std::error_code error;
    // Non-throwing overload: an unreadable or missing file gives total 0, which silences progress
    // reports while the put is still tried.
    const auto size = std::filesystem::file_size(path, error);
    const uint64_t total = error ? 0 : static_cast<uint64_t>(size);
    std::unique_ptr<FtpClient> ftp = port.makeFtp();
    // Progress is transferred * 100 / total, e.g. 500000 of 2000000 bytes reports 25. The lambda
    // holds port by reference, which stays valid because ftp is destroyed before upload returns.
    ftp->setProgress(
        [&port, total](uint64_t transferred) {
            if (!port.hasUploadCallback() || total == 0) return;
            const long long percent = static_cast<long long>(transferred * 100 / total);
            KLOGD("upload %lld %lld %lld", percent, static_cast<long long>(transferred),
                  static_cast<long long>(total));
            port.reportUpload(static_cast<int>(percent));
            // The transfer holds the loop thread: keep the link counted as alive meanwhile.
            port.keepAlive();
        },
        total / 100);

    const std::string address = port.devIp() + ":21";
    // Each stage returns 1 on success and runs only when the previous one did, so ret ends as the
    // result of the first failing stage or of the rename.
    int ret = ftp->connect(address);
    KLOGE("connect %d %s", ret, address.c_str());
    if (ret == 1) {
        ret = ftp->login("", "");
        KLOGE("login %d", ret);
        if (ret == 1) {
            ret = ftp->put(path, kUploadTempName);
            KLOGE("put %d", ret);
            if (ret == 1) ret = ftp->rename(kUploadTempName, lastComponent(path));
            KLOGE("rename %d", ret);
        }
    }
    // Quit runs whatever the outcome, so every connect is closed.
    ftp->quit();
    if (port.hasUploadCallback()) {
        // The final report is 100 on success and -3 on any failure, after the percentages sent
        // during the put.
        const int result = ret == 1 ? 100 : -3;
        KLOGD("upload 3 %ld", static_cast<long>(result));
        port.reportUpload(result);
    }
    // Cleanup runs on success and failure alike, so the service is never left on and the request
    // is not retried.
    port.ftpConfig(false, false, kPurposeUpload);
    port.clearUpload();
    passes_ = 0;
}

void NetworkFileStep::logDownload(NetworkFileStepPort& port) {
    const bool mtp = port.devMode() == kModeMtp;
    if (passes_ == 0) {
        port.ftpConfig(true, false, kPurposeLog);
        passes_ = 1;
        return;
    }
    ++passes_;
    // The upgrade history is copied into /log first so the archive packed at pass 40 includes it.
    if (passes_ == kHistoryCopyPass)
        port.copyFile("/app/private/upgrade/log/history_upgrade.log", "/log/history_upgrade.log", false);
    // On MTP the archive is packed to the SD card, where mtpCopyFrom later finds it by its bare
    // name; on the network link it goes to /tmp for the FTP get.
    if (passes_ == kPackPass) port.copyFile("/log", mtp ? "/app/sd/log.tar.gz" : "/tmp/log.tar.gz", true);
    if (passes_ < kFetchPass) return;

    // The host name takes its time stamp at fetch time, not when the request was made.
    const std::string hostFile = logArchiveFileName(port.logDirectory(), port.productType(), port.devMode(),
                                                    port.serialNumber(), port.now());
    const bool ok = fetchLog(port, hostFile);
    if (port.hasDownloadCallback()) {
        const int result = ok ? 0 : -1;
        KLOGD("download  %ld", static_cast<long>(result));
        // Reports 0 on success and -1 on failure, tagged with the log-archive file type.
        port.reportDownload(kLogArchiveFileType, result);
    }
    port.ftpConfig(false, false, kPurposeLog);
    port.clearLog();
    passes_ = 0;
    // Sent after the blocking fetch so the link counts as alive again.
    port.keepAlive();
}

// True only when the archive ended up under hostFile; on MTP that is the copy's result of 0.
bool NetworkFileStep::fetchLog(NetworkFileStepPort& port, const std::string& hostFile) {
    if (port.devMode() == kModeMtp) {
        const int ret = port.mtpCopyFrom("log.tar.gz", hostFile);
        if (ret != 0) KLOGE("mtp download log failed, %d", ret);
        return ret == 0;
    }
    // Sent before the blocking FTP transfer, which holds the loop thread.
    port.keepAlive();
    std::unique_ptr<FtpClient> ftp = port.makeFtp();
    const std::string address = port.devIp() + ":21";
    int ret = ftp->connect(address);
    KLOGD("connect %d %s", ret, address.c_str());
    if (ret == 1) {
        ret = ftp->login("", "");
        KLOGD("login %d", ret);
    }
    // Fetched beside its final name and renamed only when whole: a dropped connection leaves no partial
    // archive that looks complete.
    const std::string partial = hostFile + ".part";
    if (ret == 1) {
        ret = ftp->get(partial, "log.tar.gz");
        KLOGD("get %d", ret);
    }
    ftp->quit();
    std::error_code error;
    // Error-code overloads: a failed rename or remove sets error instead of throwing.
    if (ret == 1) std::filesystem::rename(partial, hostFile, error);
    // A failed get or failed rename removes the partial file, so a failure leaves nothing under
    // either name.
    if (ret != 1 || error) std::filesystem::remove(partial, error);
    // Success requires the get to have returned 1, the partial name to be gone and the final name
    // to exist.
    return ret == 1 && !std::filesystem::exists(partial, error) && std::filesystem::exists(hostFile, error);
}

} // namespace korvel
