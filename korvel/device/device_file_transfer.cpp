// The public side of resource file transfer: local paths, requests and callbacks.
#include "korvel/Device.h"
#include "korvel/device/device_private.h"

namespace {

// The download and upload masks share no bit, so no single type passes both checks.
constexpr unsigned kDownloadBits = 0x0000F0FF;
constexpr unsigned kUploadBits = 0x000F0F00;

// One bit of the allowed set.
bool isOneOf(unsigned value, unsigned allowed) {
    // This is true only for exactly one set bit inside allowed. value & (value - 1) clears the
    // lowest set bit, so 0x10 gives 0 and passes, while 0x30 leaves 0x20 and fails. Zero is
    // rejected by the first test.
    return value != 0 && (value & (value - 1)) == 0 && (value & allowed) == value;
}

} // namespace

void Device::setLocalResourcePath(std::string thumbnailPath, std::string resourcePath, unsigned slot) {
    d_func()->resources.setPaths(slot, std::move(thumbnailPath), std::move(resourcePath));
}

std::string Device::localFileMiniPath(int slot) const {
    // A negative slot yields an empty string without consulting the resource table.
    return slot < 0 ? std::string() : d_func()->resources.thumbnailPath(static_cast<unsigned>(slot));
}

std::string Device::localFilePath(int slot) const {
    return slot < 0 ? std::string() : d_func()->resources.fullPath(static_cast<unsigned>(slot));
}

bool Device::startFileDownloadAsync(FileType type) {
    // A rejected type returns false before anything is queued. A true return only means the type
    // was added to the connection's file requests.
    if (!isOneOf(type, kDownloadBits)) return false;
    d_func()->conn->fileRequests().addResources(type);
    return true;
}

bool Device::startFileUploadAsync(FileType type) {
    if (!isOneOf(type, kUploadBits)) return false;
    d_func()->conn->fileRequests().addResources(type);
    return true;
}

void Device::setFileDownloadCallback(std::function<void(void*, unsigned, int)> fn, void* user) {
    d_func()->resources.setDownloadCallback(std::move(fn), user);
}

void Device::setFileUploadCallback(std::function<void(void*, int)> fn, void* user) {
    d_func()->resources.setUploadCallback(std::move(fn), user);
}
