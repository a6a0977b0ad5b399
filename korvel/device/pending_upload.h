#pragma once
// The host file uploadFileToAppSd hands over for the loop's network upload: application threads store it, the
// loop thread takes it and clears the flag when its upload sequence has run to its end. A path stored while a
// sequence runs replaces the slot; the running sequence finishes with the path it took.
#include <mutex>
#include <optional>
#include <string>

namespace korvel {

class PendingUpload {
public:
    void request(std::string path) {
        std::lock_guard lock(mutex_);
        path_ = std::move(path);
        pending_ = true;
    }
    // The stored path while the flag is raised.
    std::optional<std::string> pending() const {
        std::lock_guard lock(mutex_);
        if (!pending_) return std::nullopt;
        return path_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        pending_ = false;
    }

private:
    mutable std::mutex mutex_;
    std::string path_;
    bool pending_ = false;
};

} // namespace korvel
