#pragma once
// A pending network file transfer (fetching the camera's log archive, or a host file for the camera's
// storage); the network file-transfer step carries it out and clears it. A new request while one runs
// replaces the path, and the running one finishes with the new path. The lock is the device's file-request
// lock, shared with the resource request word (FileRequests).
#include <functional>
#include <mutex>
#include <string>

namespace korvel {

class TransferRequest {
public:
    explicit TransferRequest(std::mutex& lock) : mutex_(lock) {}
    TransferRequest(const TransferRequest&) = delete;
    TransferRequest& operator=(const TransferRequest&) = delete;

    // Told (outside the lock) of every request: the loop that carries transfers out sleeps until then.
    void setListener(std::function<void()> listener) {
        std::lock_guard<std::mutex> lock(mutex_);
        listener_ = std::move(listener);
    }
    void request(std::string path) {
        std::function<void()> listener;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            path_ = std::move(path);
            pending_ = true;
            listener = listener_;
        }
        if (listener) listener();
    }
    bool pending() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return pending_;
    }
    std::string path() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return path_;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_ = false;
    }

private:
    friend class FileRequests;
    bool pendingLocked() const { return pending_; }

    std::mutex& mutex_;
    std::string path_;
    bool pending_ = false;
    std::function<void()> listener_;
};

} // namespace korvel
