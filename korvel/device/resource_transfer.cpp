/*
 * Keeps the per-slot local paths and both application callbacks behind one mutex, so application
 * threads can set them while the loop thread reads. Getters return copies of the paths. Reports
 * copy the callback and its user pointer under the lock and call it after release, so a callback
 * may call the setters here without blocking on the non-recursive mutex.
 */
#include "korvel/device/resource_transfer.h"

namespace korvel {

void ResourceTransfer::setPaths(unsigned slot, std::string thumbnailPath, std::string fullPath) {
    // An out-of-range slot is ignored, leaving every stored path as it was.
    if (slot >= Device::kResMaxNum) return;
    std::lock_guard<std::mutex> lock(mutex_);
    thumbnailPaths_[slot] = std::move(thumbnailPath);
    fullPaths_[slot] = std::move(fullPath);
}

std::string ResourceTransfer::thumbnailPath(unsigned slot) const {
    if (slot >= Device::kResMaxNum) return {};
    std::lock_guard<std::mutex> lock(mutex_);
    return thumbnailPaths_[slot];
}

std::string ResourceTransfer::fullPath(unsigned slot) const {
    if (slot >= Device::kResMaxNum) return {};
    std::lock_guard<std::mutex> lock(mutex_);
    return fullPaths_[slot];
}

void ResourceTransfer::setDownloadCallback(DownloadCallback fn, void* user) {
    std::lock_guard<std::mutex> lock(mutex_);
    downloadFn_ = std::move(fn);
    downloadUser_ = user;
}

void ResourceTransfer::setUploadCallback(UploadCallback fn, void* user) {
    std::lock_guard<std::mutex> lock(mutex_);
    uploadFn_ = std::move(fn);
    uploadUser_ = user;
}

void ResourceTransfer::reportDownload(unsigned fileType, int result) const {
    // The copy keeps the call consistent: a callback replaced meanwhile takes effect from the next
    // report.
    DownloadCallback fn;
    void* user;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        fn = downloadFn_;
        user = downloadUser_;
    }
    if (fn) fn(user, fileType, result);
}

void ResourceTransfer::reportUpload(int value) const {
    UploadCallback fn;
    void* user;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        fn = uploadFn_;
        user = uploadUser_;
    }
    if (fn) fn(user, value);
}

// The callback may be reset between this check and a report; reportDownload checks again before
// calling.
bool ResourceTransfer::hasDownloadCallback() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<bool>(downloadFn_);
}

bool ResourceTransfer::hasUploadCallback() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<bool>(uploadFn_);
}

} // namespace korvel
