// The mtp operations of Device: file access on a camera linked by MTP, through its MtpDevice.
#include "korvel/Device.h"
#include "korvel/device/device_private.h"
#include "korvel/log/log.h"
#include "korvel/mtp/mtp_device.h"

namespace {

// The camera's MtpDevice; null (logged) on a camera that is not linked by MTP or not open.
std::shared_ptr<korvel::MtpDevice> mtpOf(korvel::DevicePrivate* d, const char* operation) {
    // The device is fetched as a shared_ptr on every call, so it stays alive for the whole
    // operation even if the link lets go of it meanwhile.
    std::shared_ptr<korvel::MtpDevice> m = d->conn->links().mtp.device();
    if (!m) KLOGE("%s: the camera is not linked by MTP", operation);
    return m;
}

} // namespace

int Device::mtpGetDirFileInfo(const std::string& dir, std::list<MtpFileInfo>& files) {
    // An empty directory is refused before the link is looked up, so nothing is logged for it.
    if (dir.empty()) return -1;
    const auto m = mtpOf(d_func(), "mtpGetDirFileInfo");
    // Without an MTP device the result is -1, and mtpOf has already logged the operation name.
    return m ? m->getDirFileInfo(dir, files) : -1;
}

int Device::mtpCopyFileFromDir(const std::string& devicePath, const std::string& localPath,
                               const std::function<void(const std::string&, int)>& progress) {
    const auto m = mtpOf(d_func(), "mtpCopyFileFromDir");
    return m ? m->copyFileFromDir(devicePath, localPath, progress) : -1;
}

int Device::mtpCopyFileToDir(const std::string& localPath, const std::string& deviceDir,
                             const std::function<void(const std::string&, int)>& progress) {
    std::string dir = deviceDir.empty() ? std::string("/") : deviceDir;
    if (dir.back() != '/' && dir.back() != '\\') dir += '/';
    const auto m = mtpOf(d_func(), "mtpCopyFileToDir");
    return m ? m->copyFileToDir(localPath, dir, progress) : -1;
}

int Device::mtpCreateDir(const std::string& name, const std::string& parentDir) {
    // Both the name and the parent must be non-empty. Otherwise -1 is returned and the link is
    // never consulted.
    if (name.empty() || parentDir.empty()) return -1;
    const auto m = mtpOf(d_func(), "mtpCreateDir");
    return m ? m->createDir(name, parentDir) : -1;
}

int Device::mtpDeleteFile(const std::string& path) {
    // The path is passed on unchecked, so an empty path reaches the device call.
    const auto m = mtpOf(d_func(), "mtpDeleteFile");
    return m ? m->deleteFile(path) : -1;
}

int Device::mtpRenameFile(const std::string& path, const std::string& newName) {
    const auto m = mtpOf(d_func(), "mtpRenameFile");
    return m ? m->renameFile(path, newName) : -1;
}

int Device::mtpSetCurrentDir(const std::string& path) {
    const auto m = mtpOf(d_func(), "mtpSetCurrentDir");
    return m ? m->setCurrentDir(path) : -1;
}

int Device::mtpGetCurrentDir(std::string& path) {
    const auto m = mtpOf(d_func(), "mtpGetCurrentDir");
    return m ? m->getCurrentDir(path) : -1;
}

int Device::mtpGetParentDir(std::string& name) {
    const auto m = mtpOf(d_func(), "mtpGetParentDir");
    return m ? m->getParentDir(name) : -1;
}

int Device::mtpOpenSdWritePermission() {
    const auto m = mtpOf(d_func(), "mtpOpenSdWritePermission");
    return m ? m->openSdWritePermission() : -1;
}

int Device::mtpCancelTransaction() {
    // This returns 0 without contacting the link or any MtpDevice.
    return 0;
}
