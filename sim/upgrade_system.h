#pragma once
// The camera's side of the upgrade vocabulary: the upload receiver behind the file-transfer requests, the
// numbered upgrade commands it handles itself (reset of the transfer state, freeing resources), the
// identification text of whichever program answers, and the shell messages of its main system, which go to
// a ShellInterpreter over the camera's sandbox. It refuses what a camera would refuse: packets with a bad CRC
// or out of order, oversize records, paths leaving the sandbox, and shell texts it does not know.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "korvel/upgrade/ug_link.h"
#include "sim/camera_fs_sandbox.h"
#include "sim/shell_interpreter.h"

namespace camsim {

enum class CameraMode { MainSystem, Ferry, Updater };

class UpgradeSystem {
public:
    explicit UpgradeSystem(std::string sandboxRoot);

    CameraFsSandbox& fs() { return fs_; }
    ShellInterpreter& shell() { return shell_; }

    // Which program answers: the main system runs shell messages; ferry and the updater identify themselves.
    void setMode(CameraMode mode);
    CameraMode mode() const;

    // ---- the camera's answers (0 = accepted, -1 = stalled) ----
    int transFileStart(const korvel::UgBlock& block);
    int transFileTransStateGet(korvel::UgBlock& block);
    int transFileTrans(const korvel::UgBlock& block);
    int ugUpCmd(const korvel::UgBlock& block);
    int ugUpCmdState(korvel::UgBlock& block);
    int ugSyscall(const korvel::UgBlock& block);
    int transFileMagicGet(korvel::UgBlock& block);
    int shellMessage(const uint8_t* payload48);

    // ---- the updater's firmware ----
    // The installed firmware image (what a successful rename installs); empty when none.
    std::vector<uint8_t> installedImage() const;
    uint8_t installedBuildType() const;
    uint32_t installedVersion() const;
    // The program the helper start ("./t") must be: the decompressed helper the build produced. Empty: no
    // program is accepted.
    void setExpectedHelper(std::vector<uint8_t> program);
    // Raised when the camera reboots ("reboot", entering the updater); the mode has already changed. It runs
    // under the system's lock: it must not call back into the UpgradeSystem.
    void setRebootHook(std::function<void(CameraMode)> hook);
    // The main system took the host's upgrade mode request: the camera reboots into its updater, which first
    // takes a new upgrade system (its next installation), reboots into that, and then takes the main image.
    // Nothing happens outside the main system.
    void upgradeModeRequested();
    // The upgrade system the updater installed on itself; empty when none.
    std::vector<uint8_t> installedUpgradeSystem() const;

    // A download asked the camera to build a file first: for "/app/updater/fw" the updater rebuilds its
    // current image in the layout of the uploaded header skeleton. A skeleton it cannot use leaves no file.
    void generate(const std::string& cameraPath);

    // ---- faults ----
    // The next transFileTrans of each listed sequence number fails once.
    void failPacketsOnce(std::set<uint32_t> seqs);
    // Accepted packets of these sequence numbers are silently lost once (the camera never stores them).
    void losePacketsOnce(std::set<uint32_t> seqs);
    // Every shell message fails to send.
    void failShellMessages(bool on);

    // ---- records for tests ----
    std::vector<uint32_t> packetSeqs() const; // every transFileTrans seq, failed ones included
    std::vector<std::string> shellTexts() const;
    int transFileStartCount() const;

    // A UgLink straight into this camera (no USB in between).
    std::unique_ptr<korvel::UgLink> link();

private:
    void finishUploadLocked();

    mutable std::mutex mutex_;
    CameraFsSandbox fs_;
    ShellInterpreter shell_;
    CameraMode mode_ = CameraMode::MainSystem;

    // Upload in progress.
    uint8_t state_ = korvel::kTransIdle;
    uint8_t mode4_ = 0;
    uint32_t fileLen_ = 0;
    uint16_t packetLen_ = 0;
    uint32_t doneSeq_ = 0;
    std::string path_;
    std::vector<uint8_t> buffer_;

    int runUpCmdLocked(const korvel::UgBlock& block);
    int bspatchLocked(const std::string& args);
    int renameLocked(const korvel::UgBlock& block);
    int startProgram(const std::string& path);
    void rebootInto(CameraMode mode);

    uint8_t lastCmd_ = 0;
    uint8_t cmdState_[58] = {};
    int bspatchRunningReads_ = 0;
    bool patchedOk_ = false;
    bool upgradeSystemNext_ = false;
    std::string patchedPath_;
    uint8_t installedBuildType_ = 0;
    uint32_t installedVersion_ = 0;
    std::vector<uint8_t> expectedHelper_;
    std::function<void(CameraMode)> onReboot_;
    std::set<uint32_t> failOnce_;
    std::set<uint32_t> loseOnce_;
    bool failShell_ = false;
    std::vector<uint32_t> seqs_;
    std::vector<std::string> shellTexts_;
    int starts_ = 0;
};

} // namespace camsim
