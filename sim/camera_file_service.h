#pragma once
// The camera firmware's file services, acting on the camera's sandbox directory: its FTP service and the
// copy command behind the network log download, the gathering and packing of its logs, and (in its upgrade
// system) the shell texts of the log retrieval. Paths arriving over a link are checked like any camera path
// and never leave the sandbox; shell texts go to camsim's interpreter, never to a real shell.
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "sim/camera_fs_sandbox.h"
#include "sim/file_service.h"
#include "sim/ftp_staging.h"
#include "sim/shell_interpreter.h"

namespace camsim {

enum class FirmwareProgram { MainSystem, UpgradeSystem };

// One factorySetCopyFile as the camera carried it out.
struct CopyRecord {
    std::string source;
    std::string destination;
    bool pack = false;
    bool done = false; // false: the source was missing or the destination could not be written
};

class CameraFileService : public FileService {
public:
    // `sandboxRoot` stands for the camera's "/"; `ftpServerRoot` is the directory the test's FTP server
    // serves (empty: none); `sdCardDir`, when given, holds the SD card ("/app/sd") instead of the sandbox
    // (the storage an MTP camera shows in its main system).
    CameraFileService(FirmwareProgram program, std::string sandboxRoot,
                      std::filesystem::path ftpServerRoot = {}, std::filesystem::path sdCardDir = {});

    bool take(Command command, const std::vector<uint8_t>& payload) override;

    // The main system's shell messages (the older firmware's log gathering).
    void runMainShellText(const std::string& text);
    // Raised by "reboot" in a shell text; it runs with the service's lock held.
    void setRebootHook(std::function<void()> hook);

    // ---- records ----
    bool ftpOn() const;
    std::vector<FtpSetting> ftpSettings() const;
    std::vector<CopyRecord> copies() const;
    std::vector<std::string> shellTexts() const;
    int archivesPacked() const;
    // Host path of a camera path (the SD card may live elsewhere); empty when refused.
    std::string hostPath(const std::string& cameraPath) const;

private:
    bool configureFtp(const std::vector<uint8_t>& payload);
    bool copyFile(const std::vector<uint8_t>& payload);
    bool copyOrPack(const std::string& source, const std::string& destination, bool pack);
    void gatherLogs();
    void packLogArchive();
    bool runUpgradeShellText(const std::vector<uint8_t>& payload);
    bool writeHost(const std::filesystem::path& host, const std::vector<uint8_t>& bytes);

    const FirmwareProgram program_;
    const std::filesystem::path sdCardDir_;
    mutable std::mutex mutex_;
    CameraFsSandbox fs_;
    ShellInterpreter shell_;
    FtpStaging ftp_;
    std::function<void()> onReboot_;
    std::vector<CopyRecord> copies_;
    std::vector<std::string> shellTexts_;
    int packed_ = 0;
};

} // namespace camsim
