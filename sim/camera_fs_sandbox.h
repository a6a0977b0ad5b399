#pragma once
// The camera's file system as camsim keeps it: every camera path ("/log/r", "/app/updater/fw") maps to a file
// under one sandbox directory the test made. Paths that would leave the sandbox are refused.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace camsim {

class CameraFsSandbox {
public:
    // `root` stands for the camera's "/"; the common directories are created under it.
    explicit CameraFsSandbox(std::string root);

    const std::string& root() const { return root_; }
    // The host path of an absolute or cwd-relative camera path; empty when it is not a plain path inside
    // the sandbox (".." components, control characters, empty).
    std::string hostPath(const std::string& cameraPath) const;
    // The normalised absolute camera path; empty when refused.
    std::string cameraPath(const std::string& path) const;

    bool exists(const std::string& path) const;
    std::optional<std::vector<uint8_t>> read(const std::string& path) const;
    bool write(const std::string& path, const std::vector<uint8_t>& bytes);
    bool append(const std::string& path, const std::vector<uint8_t>& bytes);
    bool rename(const std::string& from, const std::string& to);
    bool remove(const std::string& path);
    // Camera paths of the files in a directory whose names start with `prefix`.
    std::vector<std::string> list(const std::string& dir, const std::string& prefix) const;

    void setExecutable(const std::string& path, bool on);
    bool executable(const std::string& path) const;

    bool changeDir(const std::string& dir);
    const std::string& cwd() const { return cwd_; }

private:
    std::string root_;
    std::string cwd_ = "/";
    std::set<std::string> executables_;
};

} // namespace camsim
