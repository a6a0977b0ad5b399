#pragma once
// The device's pending file transfers: the resource request word (Device::FileType bits) and the two network
// requests. Application threads set them and the loop thread takes and clears them; all of them are read and
// changed under one lock, so a request set while the loop clears another is never lost.
#include <cstdint>
#include <functional>
#include <mutex>

#include "korvel/link/transfer_request.h"

namespace korvel {

class FileRequests {
public:
    FileRequests() = default;
    FileRequests(const FileRequests&) = delete;
    FileRequests& operator=(const FileRequests&) = delete;

    // Told (outside the lock) of every new request: the loop that carries transfers out sleeps until then.
    void setListener(const std::function<void()>& listener) {
        logDownload_.setListener(listener);
        appSdUpload_.setListener(listener);
        std::lock_guard<std::mutex> lock(mutex_);
        listener_ = listener;
    }
    // Adds resource request bits.
    void addResources(uint32_t bits) {
        std::function<void()> listener;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            resources_ |= bits;
            listener = listener_;
        }
        if (listener) listener();
    }
    uint32_t resources() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return resources_;
    }
    // Takes the first pending bit of `order` out of the word (0 when none is pending). A bit set again while
    // its transfer runs stays set, so that request runs once more afterwards.
    template <class Order> uint32_t takeFirstResource(const Order& order) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (uint32_t bit : order) {
            if (resources_ & bit) {
                resources_ &= ~bit;
                return bit;
            }
        }
        return 0;
    }
    // True while any resource or network request waits.
    bool anyPending() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return resources_ != 0 || logDownload_.pendingLocked() || appSdUpload_.pendingLocked();
    }

    TransferRequest& logDownload() { return logDownload_; }
    TransferRequest& appSdUpload() { return appSdUpload_; }

private:
    mutable std::mutex mutex_;
    uint32_t resources_ = 0;
    TransferRequest logDownload_{mutex_};
    TransferRequest appSdUpload_{mutex_};
    std::function<void()> listener_;
};

} // namespace korvel
