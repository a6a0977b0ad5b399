// The file-transfer steps of the device's loop: the resource step over the extension unit first. The network
// file step runs after it.
#include "korvel/device/device_private.h"
#include "korvel/device/status_packing.h"
#include "korvel/link/usb_link.h"
#include "korvel/link/xu_file_transfer.h"

namespace korvel {
namespace {

constexpr int kProductWren2 = ZelvixWren2;

// The resource step's view of the device.
class DeviceResourcePort : public ResourceStepPort {
public:
    explicit DeviceResourcePort(DevicePrivate& d) : d_(d), xu_(*d.conn) {}

    uint32_t takeRequest() override { return d_.conn->fileRequests().takeFirstResource(kResourceOrder); }
    void requestAgain(uint32_t bit) override { d_.conn->fileRequests().addResources(bit); }
    int productType() override { return d_.resolveProductType(); }
    uint8_t resourceFlags() override { return d_.state.cameraStatus().data[status_byte::kResources]; }
    std::string thumbnailPath(unsigned slot) override { return d_.resources.thumbnailPath(slot); }
    std::string fullPath(unsigned slot) override { return d_.resources.fullPath(slot); }
    int download(const std::string& localPath, const std::string& cameraPath, bool thumbnail) override {
        return xuFileDownload(xu_, localPath, cameraPath, thumbnail, d_.resources.transferState);
    }
    bool upload(const std::string& localPath, const std::string& cameraPath) override {
        // Product type 2 takes resource uploads on the upgrade-command selector.
        const uint8_t selector = productType() == kProductWren2 ? kXuUpgradeCmd : kXuUpload;
        return xuFileUpload(
            xu_, selector, localPath, cameraPath, [this](int value) { d_.resources.reportUpload(value); },
            d_.resources.transferState);
    }
    void downloadEnded(uint32_t bit, int result) override { d_.resources.reportDownload(bit, result); }

private:
    DevicePrivate& d_;
    ConnectionXuPort xu_;
};

} // namespace

void DevicePrivate::fileTransferSteps() {
    if (sysType.load() == Device::DevSysTypeMain && conn->fileRequests().resources() != 0) {
        DeviceResourcePort port(*this);
        resources.step.run(port);
    }
}

} // namespace korvel
