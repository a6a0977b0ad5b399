#pragma once
// A pending request to fetch the camera's log archive; the network file-transfer step carries it out. A new
// request while one runs replaces the path, and the running one finishes with the new path.
#include <mutex>
#include <string>

namespace korvel {

class LogDownloadRequest {
public:
    void request(std::string path) {
        std::lock_guard<std::mutex> lock(mutex_);
        path_ = std::move(path);
        pending_ = true;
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
    mutable std::mutex mutex_;
    std::string path_;
    bool pending_ = false;
};

} // namespace korvel
