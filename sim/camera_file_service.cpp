/*
 * Carries out the file commands a camera receives, all inside its sandbox. take dispatches each
 * command under one lock to FTP configuration, path-checked copies or tar.gz packs, log gathering
 * and archiving, or upgrade shell texts. Every camera path goes through the sandbox's cameraPath
 * and then hostPath, which sends /app/sd to a separate SD card directory when one is given. Files
 * are written to a temporary sibling and then renamed into place, and each copied file is reported
 * to the FTP staging. The records (copies, shell texts, archive count, FTP settings) are read back
 * under the same lock.
 */
#include "sim/camera_file_service.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "sim/log_archive.h"

namespace camsim {
namespace {

namespace fs = std::filesystem;

// The copy payload is two 64-byte path fields, the source at 0 and the destination at 64, followed
// by one pack flag at byte 128. A valid payload is therefore exactly 129 bytes.
constexpr size_t kCopyPathField = 64;
constexpr size_t kCopyPackAt = 2 * kCopyPathField;
// Upgrade shell texts longer than this, or containing a zero byte, are refused.
constexpr size_t kMaxShellText = 256;
constexpr uint8_t kPurposeUpload = 1;
constexpr uint8_t kPurposeLog = 2;
constexpr char kSdCard[] = "/app/sd";
constexpr char kFtpLogDir[] = "/tmp";
constexpr char kLogDir[] = "/log";
constexpr char kLogArchive[] = "/log/quen_log.tar.gz";
constexpr char kGatheredLogs[] = "/log/ai";

// A zero-terminated path field; empty when it fills its field or is not absolute.
std::string pathField(const std::vector<uint8_t>& p, size_t at) {
    // The caller guarantees 64 bytes from `at`, and memchr searches only that field, so a path of
    // 64 non-zero bytes has no terminator and yields empty. A relative path such as "log/x" is
    // refused here even though the sandbox would accept it.
    const auto* begin = reinterpret_cast<const char*>(p.data() + at);
    const void* end = std::memchr(begin, 0, kCopyPathField);
    if (end == nullptr) return {};
    std::string text(begin, static_cast<const char*>(end));
    return !text.empty() && text[0] == '/' ? text : std::string{};
}

// compare clamps to the length of s, so an s shorter than the prefix compares unequal.
bool startsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

CameraFileService::CameraFileService(FirmwareProgram program, std::string sandboxRoot, fs::path ftpServerRoot,
                                     fs::path sdCardDir)
    : program_(program), sdCardDir_(std::move(sdCardDir)), fs_(std::move(sandboxRoot)), shell_(fs_),
      ftp_(std::move(ftpServerRoot)) {
    std::error_code ec;
    // Errors are ignored; a missing directory only makes later writes into it fail.
    for (const char* dir : {"log/ai", "app/private", "app/sd", "factory"})
        fs::create_directories(fs::path(fs_.root()) / dir, ec);
    // onReboot_ is read when the reboot happens, so a hook set later is still used. It runs inside
    // take or runMainShellText, with mutex_ already held.
    shell_.setRebootHook([this] {
        if (onReboot_) onReboot_();
    });
}

std::string CameraFileService::hostPath(const std::string& cameraPath) const {
    const std::string cam = fs_.cameraPath(cameraPath);
    if (cam.empty()) return {};
    // Example: with an SD directory D, "/app/sd" maps to D and "/app/sd/a/b" maps to D/a/b.
    // "/app/sdx" fails both tests and stays in the sandbox.
    if (!sdCardDir_.empty() && (cam == kSdCard || startsWith(cam, std::string(kSdCard) + "/")))
        return (sdCardDir_ / cam.substr(std::strlen(kSdCard) + (cam == kSdCard ? 0 : 1))).string();
    return fs_.root() + cam;
}

bool CameraFileService::take(Command command, const std::vector<uint8_t>& payload) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Commands other than these five are accepted with no effect. The two log commands succeed
    // without acting in the upgrade system.
    const bool main = program_ == FirmwareProgram::MainSystem;
    switch (command) {
    case Command::FtpService:
        return configureFtp(payload);
    case Command::CopyFile:
        return copyFile(payload);
    case Command::PrepareLog:
        if (main) gatherLogs();
        return true;
    case Command::PrepareLogArchive:
        if (main) packLogArchive();
        return true;
    case Command::UpgradeShellText:
        // Only the upgrade system runs these texts.
        return main || runUpgradeShellText(payload);
    default:
        return true;
    }
}

bool CameraFileService::configureFtp(const std::vector<uint8_t>& p) {
    // Payload: two flag bytes (each 0 or 1), then purpose 1 or 2. Purpose 1 (upload) is served
    // from the SD card; purpose 2 (logs) is served from /tmp.
    if (p.size() != 3 || p[0] > 1 || p[1] > 1 || (p[2] != kPurposeUpload && p[2] != kPurposeLog))
        return false;
    const FtpSetting setting{p[0] == 1, p[1] == 1, p[2]};
    ftp_.configure(setting, hostPath(setting.purpose == kPurposeUpload ? kSdCard : kFtpLogDir));
    return true;
}

bool CameraFileService::copyFile(const std::vector<uint8_t>& p) {
    // Example: a 129-byte payload with byte 128 = 1 packs the source into a tar.gz at the
    // destination. A failed copy is still recorded with done false, and the command still returns
    // true.
    if (p.size() != kCopyPackAt + 1 || p[kCopyPackAt] > 1) return false;
    const std::string source = fs_.cameraPath(pathField(p, 0));
    const std::string destination = fs_.cameraPath(pathField(p, kCopyPathField));
    if (source.empty() || destination.empty()) return false;
    const bool pack = p[kCopyPackAt] == 1;
    copies_.push_back({source, destination, pack, copyOrPack(source, destination, pack)});
    return true;
}

// A plain copy reads a whole regular file, and a pack builds the archive with packTarGz. A missing
// source or a failed pack leaves bytes empty, so the method returns false.
bool CameraFileService::copyOrPack(const std::string& source, const std::string& destination, bool pack) {
    const fs::path from = hostPath(source);
    fs::path to = hostPath(destination);
    std::error_code ec;
    std::optional<std::vector<uint8_t>> bytes;
    if (pack) {
        bytes = packTarGz(from, source, {destination});
    } else if (fs::is_regular_file(from, ec)) {
        std::ifstream in(from, std::ios::binary);
        bytes.emplace(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // A read error other than reaching end of file discards the partial bytes.
        if (!in.good() && !in.eof()) bytes.reset();
        // As with cp, an existing destination directory receives the file under the source's name.
        if (fs::is_directory(to, ec)) to /= from.filename();
    }
    if (!bytes || !writeHost(to, *bytes)) return false;
    ftp_.written(to);
    return true;
}

bool CameraFileService::writeHost(const fs::path& host, const std::vector<uint8_t>& bytes) {
    std::error_code ec;
    // Like cp and tar, the camera makes no directories on the way.
    if (host.empty() || fs::is_directory(host, ec) || !fs::is_directory(host.parent_path(), ec)) return false;
    // The bytes go to a sibling temporary file that is then renamed over the destination, so the
    // destination is never left partly written by a failed write.
    const std::string tmp = host.string() + ".camsim-part";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) return false;
    }
    fs::rename(tmp, host, ec);
    return !ec;
}

void CameraFileService::gatherLogs() {
    // What the product's own prepare-log command collects: the factory logs and the factory records.
    std::vector<std::string> sources = fs_.list("/app/private", "LogFac");
    // Only names ending in ".json" count; names of five characters or fewer are skipped.
    for (const std::string& record : fs_.list("/factory", "")) {
        if (record.size() > 5 && record.compare(record.size() - 5, 5, ".json") == 0)
            sources.push_back(record);
    }
    // Each file goes into the /log/ai directory made by the constructor, keeping its name;
    // failures are ignored.
    for (const std::string& source : sources)
        copyOrPack(source, kGatheredLogs, false);
}

void CameraFileService::packLogArchive() {
    // The archive of /log is written inside /log itself; packed_ counts only archives that were
    // actually written.
    const auto archive = packTarGz(hostPath(kLogDir), kLogDir, {kLogArchive});
    if (archive && writeHost(hostPath(kLogArchive), *archive)) ++packed_;
}

bool CameraFileService::runUpgradeShellText(const std::vector<uint8_t>& p) {
    if (p.empty() || p.size() > kMaxShellText || std::memchr(p.data(), 0, p.size()) != nullptr) return false;
    // The text is recorded before it runs, so a text that triggers a reboot is already in
    // shellTexts_.
    shellTexts_.emplace_back(p.begin(), p.end());
    shell_.run(shellTexts_.back());
    return true;
}

void CameraFileService::runMainShellText(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Every text is recorded, but it only runs when this is the main system.
    shellTexts_.push_back(text);
    if (program_ == FirmwareProgram::MainSystem) shell_.run(text);
}

void CameraFileService::setRebootHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    onReboot_ = std::move(hook);
}

bool CameraFileService::ftpOn() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ftp_.on();
}

std::vector<FtpSetting> CameraFileService::ftpSettings() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ftp_.settings();
}

std::vector<CopyRecord> CameraFileService::copies() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return copies_;
}

std::vector<std::string> CameraFileService::shellTexts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return shellTexts_;
}

int CameraFileService::archivesPacked() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return packed_;
}

} // namespace camsim
