// The file-transfer steps of the device's loop: the resource step over the extension unit first, then the
// network file step (FTP on the network link, MTP for the log archive on the MTP link).
#include "korvel/device/device_private.h"
#include "korvel/device/status_packing.h"
#include "korvel/link/link_messages.h"
#include "korvel/link/usb_link.h"
#include "korvel/link/xu_file_transfer.h"
#include "korvel/mtp/mtp_device.h"

namespace korvel {
namespace {

// Product type 2 is compared against this name when choosing the upload selector.
constexpr int kProductWren2 = ZelvixWren2;

// The resource step's view of the device.
class DeviceResourcePort : public ResourceStepPort {
public:
    // The port only borrows the device and its connection. It is built on the stack for a single
    // step run in fileTransferSteps.
    explicit DeviceResourcePort(DevicePrivate& d) : d_(d), xu_(*d.conn) {}

    // The step gets pending resource requests through this call in kResourceOrder, and
    // requestAgain puts a bit back into the connection's request set.
    uint32_t takeRequest() override { return d_.conn->fileRequests().takeFirstResource(kResourceOrder); }
    void requestAgain(uint32_t bit) override { d_.conn->fileRequests().addResources(bit); }
    int productType() override { return d_.resolveProductType(); }
    // Each call reads a fresh copy of the whole status block under DeviceState's lock and keeps
    // only the resources byte.
    uint8_t resourceFlags() override { return d_.state.cameraStatus().data[status_byte::kResources]; }
    std::string thumbnailPath(unsigned slot) override { return d_.resources.thumbnailPath(slot); }
    std::string fullPath(unsigned slot) override { return d_.resources.fullPath(slot); }
    int download(const std::string& localPath, const std::string& cameraPath, bool thumbnail) override {
        // Progress and cancel state go through the shared resources transfer state, so reports
        // reach the application's resource callbacks.
        return xuFileDownload(xu_, localPath, cameraPath, thumbnail, d_.resources.transferState);
    }
    bool upload(const std::string& localPath, const std::string& cameraPath) override {
        // Product type 2 takes resource uploads on the upgrade-command selector.
        const uint8_t selector = productType() == kProductWren2 ? kXuUpgradeCmd : kXuUpload;
        return xuFileUpload(
            xu_, selector, localPath, cameraPath, [this](int value) { d_.resources.reportUpload(value); },
            d_.resources.transferState);
    }
    // The outcome of each download is reported per request bit.
    void downloadEnded(uint32_t bit, int result) override { d_.resources.reportDownload(bit, result); }

private:
    DevicePrivate& d_;
    ConnectionXuPort xu_;
};

// The network file step's view of the device.
class DeviceNetworkFilePort : public NetworkFileStepPort {
public:
    // conn_ is bound once from d.conn, so the step sees one connection for the whole run.
    explicit DeviceNetworkFilePort(DevicePrivate& d) : d_(d), conn_(*d.conn) {}

    bool uploadPending() override { return conn_.appSdUpload().pending(); }
    std::string uploadPath() override { return conn_.appSdUpload().path(); }
    void clearUpload() override { conn_.appSdUpload().clear(); }
    bool logPending() override { return conn_.logDownload().pending(); }
    std::string logDirectory() override { return conn_.logDownload().path(); }
    void clearLog() override { conn_.logDownload().clear(); }

    uint32_t devMode() override { return conn_.devMode(); }
    int productType() override { return d_.resolveProductType(); }
    std::string serialNumber() override { return d_.serialNumber(); }
    std::string devIp() override { return d_.q->devIp(); }

    void ftpConfig(bool enable, bool second, uint8_t purpose) override {
        factorySetFtpCfg(conn_, enable, second, purpose);
    }
    void copyFile(const std::string& source, const std::string& destination, bool pack) override {
        // The pack flag is passed to the camera as 1 or 0.
        factorySetCopyFile(conn_, source, destination, pack ? 1 : 0);
    }
    void keepAlive() override { routeSetKeepAlive(conn_, true); }
    int mtpCopyFrom(const std::string& deviceName, const std::string& hostPath) override {
        const std::shared_ptr<MtpDevice> mtp = conn_.links().mtp.device();
        // Returns -1 when the MTP link has no device. The held shared_ptr keeps the device alive
        // for the whole copy.
        return mtp ? mtp->copyFileFromDir(deviceName, hostPath, {}) : -1;
    }
    // Each call creates a new ftplib-backed client.
    std::unique_ptr<FtpClient> makeFtp() override { return makeFtpClient(); }
    bool hasUploadCallback() override { return d_.resources.hasUploadCallback(); }
    void reportUpload(int value) override { d_.resources.reportUpload(value); }
    bool hasDownloadCallback() override { return d_.resources.hasDownloadCallback(); }
    void reportDownload(unsigned fileType, int result) override {
        d_.resources.reportDownload(fileType, result);
    }

private:
    DevicePrivate& d_;
    DeviceConnection& conn_;
};

} // namespace

void DevicePrivate::fileTransferSteps() {
    // The resource step runs only on the main system type, and only while at least one resource
    // request bit is set.
    if (sysType.load() == Device::DevSysTypeMain && conn->fileRequests().resources() != 0) {
        DeviceResourcePort port(*this);
        resources.step.run(port);
    }
    // The network file step runs after the resource step in the same call, whenever an SD-card
    // upload or a log download is pending.
    if (conn->appSdUpload().pending() || conn->logDownload().pending()) {
        DeviceNetworkFilePort port(*this);
        networkFiles.run(port);
    }
}

} // namespace korvel
