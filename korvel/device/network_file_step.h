#pragma once
// The network file step of the device's loop, run after the resource step on every pass: an upload of a host
// file to the camera's SD card over FTP (uploadFileToAppSd), or the download of the camera's log archive over
// FTP (network link) or MTP (MTP link). The upload takes precedence. Passes are counted so that the camera
// has time to start its FTP service and to pack its logs; the service is switched on before and off after
// every use, whatever happened in between.
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "korvel/device/ftp_client.h"

namespace korvel {

class NetworkFileStepPort {
public:
    virtual ~NetworkFileStepPort() = default;
    // The two requests (taken under the device's file-request lock).
    virtual bool uploadPending() = 0;
    virtual std::string uploadPath() = 0;
    virtual void clearUpload() = 0;
    virtual bool logPending() = 0;
    virtual std::string logDirectory() = 0;
    virtual void clearLog() = 0;

    virtual uint32_t devMode() = 0; // 0 USB video, 1 network, 2 MTP
    virtual int productType() = 0;
    virtual std::string serialNumber() = 0;
    virtual std::string devIp() = 0; // the first non-empty of source, wired and wireless address

    // Camera commands, sent without waiting for an answer.
    virtual void ftpConfig(bool enable, bool second, uint8_t purpose) = 0;
    virtual void copyFile(const std::string& source, const std::string& destination, bool pack) = 0;
    virtual void keepAlive() = 0;
    // MTP link: copies a file of the current MTP directory to the host; 0 on success.
    virtual int mtpCopyFrom(const std::string& deviceName, const std::string& hostPath) = 0;

    virtual std::unique_ptr<FtpClient> makeFtp() = 0;
    // The file callbacks; skipped when not set.
    virtual bool hasUploadCallback() = 0;
    virtual void reportUpload(int value) = 0;
    virtual bool hasDownloadCallback() = 0;
    virtual void reportDownload(unsigned fileType, int result) = 0;
    virtual std::time_t now() { return std::time(nullptr); }
};

// The file type the download callback reports a log archive with.
constexpr unsigned kLogArchiveFileType = 0x100000;

// The host file a log archive is stored in: directory + "kite_air" (product type 3) or "zelvix", "_", the
// local time, "_", the serial number (for product type 3 off the USB link with R as its first letter),
// ".tar.gz".
std::string logArchiveFileName(const std::string& directory, int productType, uint32_t devMode,
                               const std::string& serial, std::time_t when);

class NetworkFileStep {
public:
    // One pass. Loop thread only.
    void run(NetworkFileStepPort& port);
    int passes() const { return passes_; }

private:
    void upload(NetworkFileStepPort& port);
    void logDownload(NetworkFileStepPort& port);
    bool fetchLog(NetworkFileStepPort& port, const std::string& hostFile);

    int passes_ = 0; // shared by the upload and the log download; 0 when idle
};

} // namespace korvel
