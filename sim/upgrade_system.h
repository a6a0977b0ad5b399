#pragma once
// The camera's side of the upgrade vocabulary: the upload receiver behind the file-transfer requests, the
// numbered upgrade commands it handles itself (reset of the transfer state, freeing resources), the
// identification text of whichever program answers, and the shell messages of its main system, which go to
// a ShellInterpreter over the camera's sandbox. It refuses what a camera would refuse: packets with a bad CRC
// or out of order, oversize records, paths leaving the sandbox, and shell texts it does not know.
#include <condition_variable>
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
// The link a camera comes up on after a boot: its USB video function or its portable-device (MTP) function.
enum class BootLink { Usb, Mtp };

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

    // ---- the camera across reboots (upgrade_system_boot.cpp) ----
    // The link the main system comes up on (default USB). The updater comes up on the link the last upgrade
    // request named.
    void setHomeLink(BootLink link);
    // The host's upgrade request with its link byte (0 USB video, 4 MTP). In the main system the camera
    // reboots into its updater on that link. An updater that has just renewed itself waits for this request
    // to learn the link it comes back on before it reboots; the host reading its identification instead (it
    // went on to wait for the reboot) lets it reboot on the link it has.
    void upgradeModeRequested(uint8_t linkByte);
    // The reboot thread calls this before the camera leaves the bus: it returns at once, except while a
    // renewed updater waits for its link (at most kLinkChoiceWaitMs of library time).
    void awaitShutdown();
    // The reboot thread calls this while the camera is off the bus: the updater installs what it was given
    // on its MTP storage, and the program that then boots is returned (with its link in bootLink()).
    CameraMode boot();
    BootLink bootLink() const;
    // The camera path of the storage the camera offers on its MTP link in this program.
    static std::string mtpStorage(CameraMode mode);
    // The host finished writing (or renamed) a file on the MTP storage: a package named for this camera in
    // the updater's storage is installed at the reboot it starts. `name` is below the storage root.
    void storageFileWritten(const std::string& name);
    // The version the running firmware carries (the installed image's header); 0 before any image.
    uint32_t runningVersion() const;
    // Ends a wait in awaitShutdown at once (the reboot thread is stopping).
    void stopShutdownWait();
    // Packages the updater refused at boot (failed checks); the camera kept its previous image.
    int refusedPackages() const;
    // Faults: the next main package read from the storage at boot has one byte damaged (as a bad transfer
    // would leave it); a main package on the storage is never acted on (the updater hangs and keeps
    // answering).
    void damageNextMainPackage();
    void stallOnMainPackage(bool on);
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
    // The patch commands after the first `finished` ones never finish: their state stays "running" and the
    // image is never written (a patch tool that hangs).
    void stallBspatchAfter(int finished);
    // The camera loses power when packet `seq` of its upload number `upload` (1-based, counted from now)
    // arrives: what was in memory (the upload, a patch not yet installed) is gone, and the camera boots its
    // installed main system again (raising the reboot hook, so that it leaves the bus and comes back).
    void losePowerAtPacket(int upload, uint32_t seq);
    // The camera loses power now, with the same effects.
    void losePower();
    int powerLosses() const;

    // ---- records for tests ----
    std::vector<uint32_t> packetSeqs() const; // every transFileTrans seq, failed ones included
    std::vector<std::string> shellTexts() const;
    int transFileStartCount() const;
    // Every upgrade command code received, refused ones included.
    std::vector<uint8_t> upCmds() const;

    // A UgLink straight into this camera (no USB in between).
    std::unique_ptr<korvel::UgLink> link();

private:
    void finishUploadLocked();
    BootLink linkOf(uint8_t linkByte) const { return linkByte == 4 ? BootLink::Mtp : BootLink::Usb; }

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
    void losePowerLocked();

    uint8_t lastCmd_ = 0;
    uint8_t cmdState_[58] = {};
    int bspatchRunningReads_ = 0;
    bool patchedOk_ = false;
    bool upgradeSystemNext_ = false;
    std::string patchedPath_;
    std::vector<uint8_t> skeleton_; // the last header skeleton uploaded to the updater's image path
    uint8_t installedBuildType_ = 0;
    uint32_t installedVersion_ = 0;
    std::vector<uint8_t> expectedHelper_;
    std::function<void(CameraMode)> onReboot_;
    std::set<uint32_t> failOnce_;
    std::set<uint32_t> loseOnce_;
    bool failShell_ = false;
    int bspatchFinishes_ = -1; // -1: every patch finishes
    bool bspatchStalled_ = false;
    int powerLossUpload_ = 0;
    uint32_t powerLossSeq_ = 0;
    int uploadsSinceArmed_ = 0;
    int powerLosses_ = 0;
    std::vector<uint8_t> upCmds_;
    std::vector<uint32_t> seqs_;
    std::vector<std::string> shellTexts_;
    int starts_ = 0;

    // Across reboots.
    std::condition_variable linkChosen_;
    BootLink homeLink_ = BootLink::Usb;
    BootLink updaterLink_ = BootLink::Usb;
    bool awaitingLink_ = false;
    std::string pendingPackage_; // camera path of the package to install at boot
    int refused_ = 0;
    bool damageNext_ = false;
    bool stallOnMain_ = false;
};

// Where the camera keeps what its updater installed.
inline constexpr char kInstalledImageFile[] = "/app/firmware/installed.bin";
inline constexpr char kInstalledUpgradeSystemFile[] = "/app/firmware/ugsys.bin";

// Longest time (library time) a renewed updater waits to be told the link it comes back on.
inline constexpr long long kLinkChoiceWaitMs = 40000;

} // namespace camsim
