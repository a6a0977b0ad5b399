#pragma once
// A device's resource transfers: the local paths of its four slots, the application's download and upload
// callbacks, the transfer state and the step the loop runs. Application threads set paths and callbacks while
// the loop thread reads them, so they sit behind one lock; callbacks run outside it.
#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "korvel/Device.h"
#include "korvel/device/resource_step.h"

namespace korvel {

class ResourceTransfer {
public:
    using DownloadCallback = std::function<void(void*, unsigned, int)>;
    using UploadCallback = std::function<void(void*, int)>;

    void setPaths(unsigned slot, std::string thumbnailPath, std::string fullPath);
    // Empty for a slot of kResMaxNum or more.
    std::string thumbnailPath(unsigned slot) const;
    std::string fullPath(unsigned slot) const;

    void setDownloadCallback(DownloadCallback fn, void* user);
    void setUploadCallback(UploadCallback fn, void* user);
    // Calls the callback when one is set.
    void reportDownload(unsigned fileType, int result) const;
    void reportUpload(int value) const;
    bool hasDownloadCallback() const;
    bool hasUploadCallback() const;

    // 3 while a transfer runs, 2 after one completed.
    std::atomic<int> transferState{0};
    // Loop thread only.
    ResourceStep step;

private:
    mutable std::mutex mutex_;
    std::array<std::string, Device::kResMaxNum> thumbnailPaths_;
    std::array<std::string, Device::kResMaxNum> fullPaths_;
    DownloadCallback downloadFn_;
    void* downloadUser_ = nullptr;
    UploadCallback uploadFn_;
    void* uploadUser_ = nullptr;
};

} // namespace korvel
