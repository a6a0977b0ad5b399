#pragma once
// The camera's FTP service as the tests run it: a real FTP server (the test's) serves one host directory,
// which stands for the camera directory the service exposes while it is on: the SD card for an upload, the
// temporary directory for the log archive. Switching the service on stages the exposed directory's files
// into the server's root, files the camera writes there meanwhile follow, and switching it off withdraws
// them again (after taking what an upload brought onto the SD card). Not thread-safe: its owner locks.
#include <cstdint>
#include <filesystem>
#include <set>
#include <vector>

namespace camsim {

// One factorySetFtpCfg as the camera took it.
struct FtpSetting {
    bool enable = false;
    bool second = false;
    uint8_t purpose = 0; // 1 upload, 2 log download
    bool operator==(const FtpSetting&) const = default;
};

class FtpStaging {
public:
    // `serverRoot`: the directory the test's FTP server serves; empty: the camera has no reachable server.
    explicit FtpStaging(std::filesystem::path serverRoot) : root_(std::move(serverRoot)) {}

    // A valid setting, with the host directory of the camera directory its purpose exposes.
    void configure(const FtpSetting& setting, const std::filesystem::path& exposedDir);
    // The camera wrote this file; staged when it lies in the exposed directory while the service is on.
    void written(const std::filesystem::path& hostFile);

    bool on() const { return on_; }
    const std::vector<FtpSetting>& settings() const { return settings_; }

private:
    void stage(const std::filesystem::path& hostFile);
    void withdraw();

    std::filesystem::path root_;
    std::filesystem::path exposed_;
    bool on_ = false;
    uint8_t purpose_ = 0;
    std::set<std::filesystem::path> staged_; // names below root_
    std::vector<FtpSetting> settings_;
};

} // namespace camsim
