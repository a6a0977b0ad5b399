#pragma once
// Resource file transfer over the extension unit, run on the device's loop thread: a download of a camera
// file (full size or as a thumbnail) and an upload of a host file. Both end every failure with the finish
// block so that the camera leaves its transfer state.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace korvel {

class DeviceConnection;

// The extension-unit transfers of a file transfer, 60 bytes each: 0 or -1.
class XuPort {
public:
    virtual ~XuPort() = default;
    virtual int get(uint8_t selector, uint8_t* block60) = 0;
    virtual int set(uint8_t selector, const uint8_t* block60) = 0;
    // True once the transfer should give up: the device is closing.
    virtual bool stopping() const { return false; }
};

// The device's extension unit through its connection (off the USB video link every transfer fails, logged).
class ConnectionXuPort : public XuPort {
public:
    explicit ConnectionXuPort(DeviceConnection& conn) : conn_(conn) {}
    int get(uint8_t selector, uint8_t* block60) override;
    int set(uint8_t selector, const uint8_t* block60) override;
    // The device's loop is being stopped: a transfer running on it must not hold up the close.
    bool stopping() const override;

private:
    DeviceConnection& conn_;
};

// Download results.
constexpr int kDownloadDone = 0;
constexpr int kDownloadUnchanged = 1; // the local file already equals the camera's
constexpr int kDownloadNoFile = -1;   // the camera has no such file
constexpr int kDownloadFailed = -2;
constexpr int kDownloadBadName = -4; // the camera reported an unusable name

// Transfer state of the device.
constexpr int kTransferIdle = 0;
constexpr int kTransferDone = 2;
constexpr int kTransferRunning = 3;

// Upload callback values besides the progress steps 10 .. 90.
constexpr int kUploadSucceeded = 100;
constexpr int kUploadFailed = -3;

// Size limits of a download: a ".jpg" below 512 KiB, anything else below 10 MiB.
constexpr uint32_t kDownloadJpgLimit = 0x80000;
constexpr uint32_t kDownloadLimit = 0xA00000;

// Time limits in clock milliseconds since the transfer started.
constexpr long long kDownloadTimeLimitMs = 600000;
constexpr long long kUploadSendTimeLimitMs = 1000000;
constexpr long long kUploadCheckTimeLimitMs = 350000;

// Thumbnails come as 96 x 54 at quality 90; full files as 1536 x 864 at quality 0.
struct DownloadShape {
    uint16_t width;
    uint16_t height;
    uint16_t quality;
};
constexpr DownloadShape kThumbnailShape{96, 54, 90};
constexpr DownloadShape kFullFileShape{1536, 864, 0};

// Fetches the camera file into localPath. The file arrives in a temporary file beside localPath and replaces
// it only when it is complete and its CRC-32 equals the camera's; any failure leaves the old local file as it
// was.
int xuFileDownload(XuPort& xu, const std::string& localPath, const std::string& cameraPath, bool thumbnail,
                   std::atomic<int>& transferState);

// Sends localPath to the camera on `selector`, reporting progress 10 .. 90, then kUploadSucceeded or
// kUploadFailed through `report` (which may be empty). True on success.
bool xuFileUpload(XuPort& xu, uint8_t selector, const std::string& localPath, const std::string& cameraPath,
                  const std::function<void(int)>& report, std::atomic<int>& transferState);

// Clock milliseconds as the transfers log and limit them.
long long transferTickMs();

} // namespace korvel
