/*
 * Maps camera paths onto one host directory. cameraPath normalises an absolute or cwd-relative
 * path and refuses anything that could escape; every other operation goes through it before
 * touching the host file system. The current directory and the set of executable camera paths live
 * only in this object, and the executable marks follow renames and removals made through it.
 */
#include "sim/camera_fs_sandbox.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace camsim {

namespace fs = std::filesystem;

CameraFsSandbox::CameraFsSandbox(std::string root) : root_(std::move(root)) {
    std::error_code ec;
    for (const char* dir : {"log", "app/updater", "app/firmware", "dev", "tmp"})
        fs::create_directories(fs::path(root_) / dir, ec);
}

std::string CameraFsSandbox::cameraPath(const std::string& path) const {
    if (path.empty()) return {};
    for (char c : path)
        if (static_cast<unsigned char>(c) < 0x20 || c == '\\') return {};
    // Example: with cwd "/log", "a/./b" becomes "/log/a/./b" and normalises to "/log/a/b", while
    // "//x/" gives "/x". Any ".." refuses the path, even one that would stay inside.
    std::string full = path[0] == '/' ? path : (cwd_ == "/" ? "/" : cwd_ + "/") + path;
    std::vector<std::string> parts;
    std::stringstream in(full);
    std::string part;
    while (std::getline(in, part, '/')) {
        if (part.empty() || part == ".") continue;
        if (part == "..") return {};
        parts.push_back(part);
    }
    std::string out;
    for (const auto& p : parts)
        out += "/" + p;
    return out.empty() ? "/" : out;
}

std::string CameraFsSandbox::hostPath(const std::string& path) const {
    const std::string cam = cameraPath(path);
    if (cam.empty()) return {};
    return root_ + cam;
}

bool CameraFsSandbox::exists(const std::string& path) const {
    const std::string host = hostPath(path);
    std::error_code ec;
    return !host.empty() && fs::exists(host, ec);
}

std::optional<std::vector<uint8_t>> CameraFsSandbox::read(const std::string& path) const {
    const std::string host = hostPath(path);
    std::error_code ec;
    if (host.empty() || !fs::is_regular_file(host, ec)) return std::nullopt;
    std::ifstream in(host, std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace {
bool writeMode(const std::string& host, const std::vector<uint8_t>& bytes, std::ios::openmode mode) {
    if (host.empty()) return false;
    std::error_code ec;
    // No directories are created, so writing into a missing directory fails.
    if (!fs::is_directory(fs::path(host).parent_path(), ec)) return false;
    std::ofstream out(host, std::ios::binary | mode);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}
} // namespace

bool CameraFsSandbox::write(const std::string& path, const std::vector<uint8_t>& bytes) {
    return writeMode(hostPath(path), bytes, std::ios::trunc);
}

bool CameraFsSandbox::append(const std::string& path, const std::vector<uint8_t>& bytes) {
    return writeMode(hostPath(path), bytes, std::ios::app);
}

bool CameraFsSandbox::rename(const std::string& from, const std::string& to) {
    const std::string a = hostPath(from), b = hostPath(to);
    std::error_code ec;
    if (a.empty() || b.empty() || !fs::is_regular_file(a, ec)) return false;
    fs::rename(a, b, ec);
    if (ec) return false;
    // The mark moves with the file; any mark on the replaced destination is dropped first.
    const bool wasExec = executables_.erase(cameraPath(from)) > 0;
    executables_.erase(cameraPath(to));
    if (wasExec) executables_.insert(cameraPath(to));
    return true;
}

bool CameraFsSandbox::remove(const std::string& path) {
    const std::string host = hostPath(path);
    std::error_code ec;
    if (host.empty() || !fs::is_regular_file(host, ec)) return false;
    executables_.erase(cameraPath(path));
    return fs::remove(host, ec);
}

std::vector<std::string> CameraFsSandbox::list(const std::string& dir, const std::string& prefix) const {
    std::vector<std::string> out;
    const std::string cam = cameraPath(dir);
    std::error_code ec;
    if (cam.empty() || !fs::is_directory(root_ + cam, ec)) return out;
    for (const auto& e : fs::directory_iterator(root_ + cam, ec)) {
        const std::string name = e.path().filename().string();
        // Only regular files are listed, and an empty prefix matches every name. The order is
        // whatever directory_iterator yields.
        if (e.is_regular_file() && name.rfind(prefix, 0) == 0)
            out.push_back((cam == "/" ? "" : cam) + "/" + name);
    }
    return out;
}

void CameraFsSandbox::setExecutable(const std::string& path, bool on) {
    const std::string cam = cameraPath(path);
    if (cam.empty()) return;
    if (on)
        executables_.insert(cam);
    else
        executables_.erase(cam);
}

bool CameraFsSandbox::executable(const std::string& path) const {
    const std::string cam = cameraPath(path);
    // A mark alone is not enough: the file must also still exist.
    return !cam.empty() && executables_.count(cam) > 0 && exists(cam);
}

bool CameraFsSandbox::changeDir(const std::string& dir) {
    const std::string cam = cameraPath(dir);
    std::error_code ec;
    // Only an existing directory becomes the cwd, and later relative paths resolve against it.
    if (cam.empty() || !fs::is_directory(root_ + cam, ec)) return false;
    cwd_ = cam;
    return true;
}

} // namespace camsim
