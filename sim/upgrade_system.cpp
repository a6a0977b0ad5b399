/*
 * Simulates the camera's upgrade side behind the UgLink calls: packet-by-packet file uploads, the
 * updater and ferry commands, and shell texts, all over a sandboxed filesystem. Every public entry
 * takes mutex_; the *Locked helpers, rebootInto and the shell hooks assume it is already held. The
 * current CameraMode decides what each call accepts, and rebootInto resets the transfer and
 * command state and calls the reboot hook. Test knobs inject failed, lost or power-losing packets,
 * a stalling patch tool and failing shell messages, and recorders keep every command, packet
 * sequence number and shell text for inspection.
 */
#include "sim/upgrade_system.h"

#include "sim/firmware_rebuild.h"
#include "sim/log_archive.h"
#include "sim/package_check.h"

#include <cstring>
#include <optional>

#include "korvel/base/bytes.h"
#include "korvel/base/crc.h"
#include "korvel/upgrade/lzma_container.h"
#include "korvel/upgrade/package_format.h"
#include "korvel/upgrade/patch_list_apply.h"

namespace camsim {
namespace {

using korvel::UgBlock;

// Uploads are capped at 64 MiB as sent, and at 256 MiB once decompressed.
constexpr size_t kMaxUpload = 64u << 20;
constexpr size_t kMaxDecompressed = 256u << 20;
// A shell message is acted on only when its first payload byte equals this marker.
constexpr uint8_t kShellMarker = 20;
constexpr const char* kInstalledImage = kInstalledImageFile;
constexpr const char* kInstalledUpgradeSystem = kInstalledUpgradeSystemFile;
constexpr char kUpdaterFw[] = "/app/updater/fw";
constexpr char kRenameArg[] = "/app/updater/fw ";
constexpr char kLogDir[] = "/log";
constexpr char kLogArchive[] = "/log/quen_log.tar.gz";
// State reads that still report a patch as running before it is done.
constexpr int kBspatchRunningReads = 2;

std::string cString(const uint8_t* p, size_t max) {
    // Stops at the first NUL or after max bytes, so a field with no terminator yields exactly max
    // characters.
    return std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), max));
}

// Connects a UgLink straight to UpgradeSystem calls with no transport in between. The
// program-version query always fails, with a zeroed block.
class DirectLink final : public korvel::UgLink {
public:
    explicit DirectLink(UpgradeSystem& s) : s_(s) {}
    int transFileStart(const UgBlock& b) override { return s_.transFileStart(b); }
    int transFileTransStateGet(UgBlock& b) override { return s_.transFileTransStateGet(b); }
    int ugSyscall(const UgBlock& b) override { return s_.ugSyscall(b); }
    int ugUpCmd(const UgBlock& b) override { return s_.ugUpCmd(b); }
    int ugUpCmdState(UgBlock& b) override { return s_.ugUpCmdState(b); }
    int transFileMagicGet(UgBlock& b) override { return s_.transFileMagicGet(b); }
    int transFileTrans(const UgBlock& b) override { return s_.transFileTrans(b); }
    int ugGetProgramVer(UgBlock& b) override {
        b.fill(0);
        return -1;
    }
    int sendShellPayload(const uint8_t* payload48) override { return s_.shellMessage(payload48); }

private:
    UpgradeSystem& s_;
};

} // namespace

UpgradeSystem::UpgradeSystem(std::string sandboxRoot) : fs_(std::move(sandboxRoot)), shell_(fs_) {
    // Both hooks are called from shell_.run, which runs only inside ugSyscall or shellMessage with
    // mutex_ held, so the hooks must not lock again.
    shell_.setStartProgramHook([this](const std::string& path) { return startProgram(path); });
    shell_.setRebootHook([this] { rebootInto(CameraMode::MainSystem); });
}

int UpgradeSystem::startProgram(const std::string& path) {
    // Runs under the lock of the message that started it. Only the helper the build produced starts; the
    // shell reports anything else as not executable.
    const auto program = fs_.read(path);
    // A missing file, no expected helper having been set, or any byte difference all give 126.
    if (!program || expectedHelper_.empty() || *program != expectedHelper_) return 126;
    // Switches to Ferry without rebootInto, so the upload and command state survive the switch.
    mode_ = CameraMode::Ferry;
    return 0;
}

void UpgradeSystem::rebootInto(CameraMode mode) {
    mode_ = mode;
    state_ = korvel::kTransIdle;
    buffer_.clear();
    bspatchStalled_ = false;
    bspatchRunningReads_ = 0;
    lastCmd_ = 0;
    std::memset(cmdState_, 0, sizeof(cmdState_));
    // The hook runs with mutex_ still held, so it must not call any of this object's locking
    // methods.
    if (onReboot_) onReboot_(mode);
}

void UpgradeSystem::setMode(CameraMode mode) {
    std::lock_guard<std::mutex> lock(mutex_);
    mode_ = mode;
}

CameraMode UpgradeSystem::mode() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return mode_;
}

int UpgradeSystem::transFileStart(const UgBlock& block) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Counted before validation, so rejected and stopping blocks count too.
    ++starts_;
    // Block layout: [0] mode, [1..4] length (LE), [5..6] packet size (LE), [7..] path ending in a
    // NUL.
    const uint8_t mode = block[0];
    if (mode == korvel::kTransStop) {
        state_ = korvel::kTransIdle;
        buffer_.clear();
        return 0;
    }
    if (mode != korvel::kTransStart && mode != korvel::kTransStartDecompress) return -1;
    const uint32_t len = korvel::getLe32(&block[1]);
    const uint16_t packet = korvel::getLe16(&block[5]);
    const uint8_t* pathEnd = static_cast<const uint8_t*>(std::memchr(&block[7], 0, block.size() - 7));
    // The path must end in a NUL inside the block; a packet size of 0 or above kUploadPacketData,
    // or a length above kMaxUpload, refuses the whole start.
    if (pathEnd == nullptr || packet == 0 || packet > korvel::kUploadPacketData || len > kMaxUpload)
        return -1;
    const std::string path = cString(&block[7], block.size() - 7);
    // A path the sandbox cannot map to a host path is refused.
    if (path.size() > korvel::kUploadPathMax || fs_.hostPath(path).empty()) return -1;
    // Once power loss is armed, each accepted start counts as the next upload, so
    // losePowerAtPacket's upload number is 1-based.
    if (powerLossUpload_ > 0) ++uploadsSinceArmed_;
    mode4_ = mode;
    fileLen_ = len;
    packetLen_ = packet;
    doneSeq_ = 0;
    path_ = fs_.cameraPath(path);
    // The whole file is zero-filled up front; each packet is copied to its own offset.
    buffer_.assign(len, 0);
    state_ = korvel::kTransReceiving;
    // A zero-length upload completes at once, since no packet will ever come for it.
    if (len == 0) finishUploadLocked();
    return 0;
}

int UpgradeSystem::transFileTransStateGet(UgBlock& block) {
    std::lock_guard<std::mutex> lock(mutex_);
    block.fill(0);
    // Reply layout: [0] state, [1..4] last stored seq, [5..8] length, [9..10] packet size, [11..]
    // path. The path is capped at block size minus 12, so at least the last byte stays zero as a
    // terminator.
    block[0] = state_;
    korvel::putLe32(&block[1], doneSeq_);
    korvel::putLe32(&block[5], fileLen_);
    korvel::putLe16(&block[9], packetLen_);
    if (state_ == korvel::kTransReceiving || state_ == korvel::kTransComplete) {
        const size_t n = std::min(path_.size(), block.size() - 12);
        std::memcpy(&block[11], path_.data(), n);
    }
    return 0;
}

int UpgradeSystem::transFileTrans(const UgBlock& block) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Packet layout: [0..3] seq (LE), [4..5] CRC-16/USB, [6..7] data length, [8..] data.
    const uint32_t seq = korvel::getLe32(&block[0]);
    // Every packet's seq is recorded before any check, so rejected and repeated packets show up in
    // packetSeqs().
    seqs_.push_back(seq);
    // erase returns 1 only the first time, so each listed seq fails exactly once; a resend then
    // goes through.
    if (failOnce_.erase(seq) > 0) return -1;
    if (state_ != korvel::kTransReceiving) return -1;
    // Fires on the armed seq of the armed upload only; losePowerLocked disarms it.
    if (powerLossUpload_ > 0 && uploadsSinceArmed_ == powerLossUpload_ && seq == powerLossSeq_) {
        losePowerLocked();
        return -1;
    }
    const uint16_t len = korvel::getLe16(&block[6]);
    if (len > packetLen_ || len == 0) return -1;
    UgBlock check = block;
    // The CRC covers the 8-byte header plus the data, with the CRC field itself zeroed.
    check[4] = check[5] = 0;
    if (korvel::crc16Usb(check.data(), 8 + len) != korvel::getLe16(&block[4])) return -1;
    // seq 1 starts at offset 0; with packets of 1000 bytes, seq 3 starts at 2000. seq 0 wraps to a
    // huge offset and is refused on the next line.
    const uint64_t offset = static_cast<uint64_t>(seq - 1) * packetLen_;
    if (seq == 0 || offset >= fileLen_) return -1;
    // Only the last packet may be short: with a length of 2500 and packets of 1000, seq 3 must
    // carry exactly 500 bytes.
    const size_t expected = std::min<uint64_t>(packetLen_, fileLen_ - offset);
    if (len != expected) return -1;
    // Only the next packet in order is stored; repeats and packets past a gap are dropped quietly.
    if (seq != doneSeq_ + 1) return 0;
    // A lost packet is acknowledged but not stored, so doneSeq_ stays put and every later packet
    // is dropped until it is sent again.
    if (loseOnce_.erase(seq) > 0) return 0;
    std::memcpy(buffer_.data() + offset, &block[8], len);
    doneSeq_ = seq;
    // The upload finishes exactly when its last byte arrives in order.
    if (offset + len == fileLen_) finishUploadLocked();
    return 0;
}

void UpgradeSystem::losePowerLocked() {
    // Disarmed first, so the loss happens only once.
    powerLossUpload_ = 0;
    ++powerLosses_;
    // Memory is gone; the flash keeps the installed images. The boot loader starts the main system.
    patchedOk_ = false;
    upgradeSystemNext_ = false;
    awaitingLink_ = false;
    linkChosen_.notify_all();
    // Rebooting clears the upload buffer and the transfer state, so an upload in progress is gone.
    rebootInto(CameraMode::MainSystem);
}

void UpgradeSystem::finishUploadLocked() {
    // The buffer is moved out and then cleared, so it is left in a known empty state.
    std::vector<uint8_t> content = std::move(buffer_);
    buffer_.clear();
    if (mode4_ == korvel::kTransStartDecompress) {
        auto raw = korvel::lzmaContainerDecode(content.data(), content.size(), kMaxDecompressed);
        if (!raw) {
            // A container that fails to decode, or decodes past kMaxDecompressed, ends the
            // transfer as a write error and writes nothing.
            state_ = korvel::kTransWriteError;
            return;
        }
        content = std::move(*raw);
    }
    // The updater keeps the header skeleton it was given: every rebuild of its current image (a download
    // asked for again) starts from it, not from the image an earlier rebuild left in its place.
    if (path_ == kUpdaterFw) skeleton_ = content;
    // The reply state turns Complete only once the file is actually in the sandbox.
    state_ = fs_.write(path_, content) ? korvel::kTransComplete : korvel::kTransWriteError;
}

int UpgradeSystem::ugUpCmd(const UgBlock& block) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Every command byte is recorded, including those refused or unknown.
    upCmds_.push_back(block[0]);
    const int rc = runUpCmdLocked(block);
    // lastCmd_ moves only on success, so ugUpCmdState always describes the last command that was
    // accepted.
    if (rc == 0) lastCmd_ = block[0];
    return rc;
}

int UpgradeSystem::runUpCmdLocked(const UgBlock& block) {
    const bool updater = mode_ == CameraMode::Updater;
    const bool ferry = mode_ == CameraMode::Ferry;
    switch (block[0]) {
    // Reset is accepted in every mode.
    case korvel::UG_UVC_UP_CMD_RESET_TRANS_STATE:
        state_ = korvel::kTransIdle;
        doneSeq_ = fileLen_ = 0;
        packetLen_ = 0;
        path_.clear();
        buffer_.clear();
        return 0;
    case korvel::UG_UVC_UP_CMD_FREE_SOURCE:
        if (!updater && !ferry) return -1;
        // A finished or failed transfer keeps its state; only one still receiving falls back to
        // idle.
        if (state_ == korvel::kTransReceiving) state_ = korvel::kTransIdle;
        buffer_.clear();
        return 0;
    case korvel::UG_UVC_UP_CMD_BSPATCH:
        if (!updater) return -1;
        return bspatchLocked(cString(&block[1], block.size() - 1));
    case korvel::UG_UVC_UP_CMD_RENAME_FW:
        if (!updater) return -1;
        return renameLocked(block);
    case korvel::UG_UVC_UP_CMD_PACK_LOG: {
        // The camera's firmware packs its log folder in either system (the log retrieval asks the upgrade
        // system); ferry does not know the command.
        if (mode_ == CameraMode::Ferry) return -1;
        std::memset(cmdState_, 0, sizeof(cmdState_));
        // The archive is excluded from its own packing. If packing fails, an archive already there
        // stays, and its size is the one reported.
        if (const auto packed = packTarGz(fs_.hostPath(kLogDir), kLogDir, {kLogArchive}))
            fs_.write(kLogArchive, *packed);
        const auto archive = fs_.read(kLogArchive);
        // The archive size goes LE into the first four result bytes, or 0 when there is no
        // archive.
        korvel::putLe32(cmdState_, archive ? static_cast<uint32_t>(archive->size()) : 0);
        return 0;
    }
    case korvel::UG_UVC_UP_CMD_UBI_FORMAT: {
        // ferry formats the partition with the image: the partition's content becomes the image.
        if (!ferry) return -1;
        // block[1] is the partition number and the image path starts at byte 2; block[1] = 5
        // writes the image to "/dev/mtd5".
        const auto image = fs_.read(cString(&block[2], block.size() - 2));
        if (!image) return -1;
        return fs_.write("/dev/mtd" + std::to_string(block[1]), *image) ? 0 : -1;
    }
    case korvel::UG_UVC_UP_CMD_ENTER_UPGRADE:
        if (!ferry) return -1;
        // Ferry enters the updater through a full reboot, which resets the transfer state.
        rebootInto(CameraMode::Updater);
        return 0;
    default:
        return -1;
    }
}

int UpgradeSystem::bspatchLocked(const std::string& args) {
    // "old#new#patch#"
    std::vector<std::string> parts;
    size_t start = 0;
    // Splits at each '#': "a#b#c#" gives a, b and c, with start ending at 6, the string's length.
    // Text after the last '#' leaves start short of the length and is refused.
    for (size_t at; (at = args.find('#', start)) != std::string::npos; start = at + 1)
        parts.push_back(args.substr(start, at - start));
    // Cleared before validation, so a refused patch also cancels an earlier success and the rename
    // that depended on it.
    patchedOk_ = false;
    std::memset(cmdState_, 0, sizeof(cmdState_));
    bspatchStalled_ = false;
    if (parts.size() != 3 || start != args.size()) return -1;
    // A count of 0 stalls the tool; a negative count is never decremented, so patches keep
    // finishing.
    if (bspatchFinishes_ == 0) {
        // The patch tool hangs: it reports "running" from now on and writes nothing.
        bspatchStalled_ = true;
        cmdState_[0] = korvel::kUgCmdRunning;
        return 0;
    }
    if (bspatchFinishes_ > 0) --bspatchFinishes_;
    bspatchRunningReads_ = kBspatchRunningReads;
    // Failed until the end: a missing input, a failed apply or a failed write all return 0, but
    // the state byte says failed.
    cmdState_[0] = korvel::kUgCmdFailed;
    const auto oldImage = fs_.read(parts[0]);
    const auto list = fs_.read(parts[2]);
    if (!oldImage || !list) return 0;
    std::vector<uint8_t> out;
    if (!korvel::applyPatchList(oldImage->data(), oldImage->size(), list->data(), list->size(), out))
        return 0;
    if (!fs_.write(parts[1], out)) return 0;
    cmdState_[0] = korvel::kUgCmdDone;
    patchedOk_ = true;
    patchedPath_ = fs_.cameraPath(parts[1]);
    return 0;
}

int UpgradeSystem::renameLocked(const UgBlock& block) {
    // Installs only an image this updater patched completely and that checks out whole.
    if (cString(&block[6], block.size() - 6) != kRenameArg) return -1;
    if (!patchedOk_ || patchedPath_ != kUpdaterFw) return -1;
    const auto image = fs_.read(kUpdaterFw);
    const auto installed = fs_.read(kInstalledImage);
    // The image is checked against the installed image, or against an empty one when none is
    // installed.
    if (!image || checkPackage(*image, installed.value_or(std::vector<uint8_t>{})) == PackageKind::Refused)
        return -1;
    if (upgradeSystemNext_) {
        // The updater renewed itself and boots into the new upgrade system, ready for the main image, once
        // the host said which link it comes back on (or it waited long enough).
        if (!fs_.write(kInstalledUpgradeSystem, *image)) return -1;
        fs_.remove(kUpdaterFw);
        upgradeSystemNext_ = false;
        patchedOk_ = false;
        // Cleared again by the next magic read or by a power loss, each of which notifies
        // linkChosen_.
        awaitingLink_ = true;
        rebootInto(CameraMode::Updater);
        return 0;
    }
    if (!fs_.write(kInstalledImage, *image)) return -1;
    fs_.remove(kUpdaterFw);
    installedBuildType_ = block[1];
    installedVersion_ = korvel::getBe32(&block[2]);
    patchedOk_ = false;
    // The updater boots what it installed.
    rebootInto(CameraMode::MainSystem);
    return 0;
}

int UpgradeSystem::ugUpCmdState(UgBlock& block) {
    std::lock_guard<std::mutex> lock(mutex_);
    block.fill(0);
    block[0] = lastCmd_;
    // A stalled patch reports running forever; otherwise the count set in bspatchLocked runs down
    // one per read.
    if (lastCmd_ == korvel::UG_UVC_UP_CMD_BSPATCH && (bspatchStalled_ || bspatchRunningReads_ > 0)) {
        if (bspatchRunningReads_ > 0) --bspatchRunningReads_;
        block[1] = korvel::kUgCmdRunning;
        return 0;
    }
    // Result bytes are copied only for the patch and the log pack; every other command reports
    // just its code in byte 0.
    if (lastCmd_ == korvel::UG_UVC_UP_CMD_BSPATCH || lastCmd_ == korvel::UG_UVC_UP_CMD_PACK_LOG)
        std::memcpy(&block[1], cmdState_,
                    sizeof(cmdState_) < block.size() - 1 ? sizeof(cmdState_) : block.size() - 1);
    return 0;
}

void UpgradeSystem::generate(const std::string& cameraPath) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Acts only in the updater and only for the updater image path; any other call is ignored.
    if (mode_ != CameraMode::Updater || fs_.cameraPath(cameraPath) != kUpdaterFw) return;
    const auto installed = fs_.read(kInstalledImage);
    std::optional<std::vector<uint8_t>> rebuilt;
    if (!skeleton_.empty() && installed) rebuilt = rebuildCurrentImage(skeleton_, *installed);
    // When the rebuild cannot be made or written, the file is removed, so no stale image is left
    // at that path.
    if (!rebuilt || !fs_.write(kUpdaterFw, *rebuilt)) fs_.remove(kUpdaterFw);
}

void UpgradeSystem::upgradeModeRequested() {
    upgradeModeRequested(0);
}

std::vector<uint8_t> UpgradeSystem::installedUpgradeSystem() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Missing files read as an empty vector.
    return fs_.read(kInstalledUpgradeSystem).value_or(std::vector<uint8_t>{});
}

std::vector<uint8_t> UpgradeSystem::installedImage() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return fs_.read(kInstalledImage).value_or(std::vector<uint8_t>{});
}

uint8_t UpgradeSystem::installedBuildType() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return installedBuildType_;
}

uint32_t UpgradeSystem::installedVersion() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return installedVersion_;
}

void UpgradeSystem::setExpectedHelper(std::vector<uint8_t> program) {
    std::lock_guard<std::mutex> lock(mutex_);
    expectedHelper_ = std::move(program);
}

void UpgradeSystem::setRebootHook(std::function<void(CameraMode)> hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    onReboot_ = std::move(hook);
}

int UpgradeSystem::ugSyscall(const UgBlock& block) {
    // Checked before locking: a block with no NUL terminator is refused outright.
    if (std::memchr(block.data(), 0, block.size()) == nullptr) return -1;
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the ferry and the updater accept syscalls; the main system takes shell text only
    // through shellMessage.
    if (mode_ == CameraMode::MainSystem) return -1;
    shellTexts_.push_back(cString(block.data(), block.size()));
    shell_.run(shellTexts_.back());
    return 0;
}

int UpgradeSystem::transFileMagicGet(UgBlock& block) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A renewed updater asked who it is has been left to reboot on the link it came up on.
    if (awaitingLink_) {
        awaitingLink_ = false;
        linkChosen_.notify_all();
    }
    block.fill(0);
    const char* text = nullptr;
    if (mode_ == CameraMode::Ferry) text = korvel::kMagicFerry;
    if (mode_ == CameraMode::Updater) text = korvel::kMagicUpdater;
    // The main system has no magic, so the read fails there.
    if (text == nullptr) return -1;
    // Copied without a terminator; the zero-filled block supplies one when the text is shorter
    // than the block.
    std::memcpy(block.data(), text, std::strlen(text));
    return 0;
}

int UpgradeSystem::shellMessage(const uint8_t* payload48) {
    std::lock_guard<std::mutex> lock(mutex_);
    // While failing is switched on, every message fails, whether or not it carries the shell
    // marker.
    if (failShell_) return -1;
    // The main system takes the message whatever it says; a text it cannot run has no effect.
    if (payload48[0] != kShellMarker || mode_ != CameraMode::MainSystem) return 0;
    // The text is the 47 bytes after the marker, cut at the first NUL.
    shellTexts_.push_back(cString(payload48 + 1, 47));
    shell_.run(shellTexts_.back());
    return 0;
}

void UpgradeSystem::failPacketsOnce(std::set<uint32_t> seqs) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Replaces any set given before, rather than adding to it.
    failOnce_ = std::move(seqs);
}

void UpgradeSystem::losePacketsOnce(std::set<uint32_t> seqs) {
    std::lock_guard<std::mutex> lock(mutex_);
    loseOnce_ = std::move(seqs);
}

void UpgradeSystem::failShellMessages(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    failShell_ = on;
}

void UpgradeSystem::stallBspatchAfter(int finished) {
    std::lock_guard<std::mutex> lock(mutex_);
    // 0 stalls the next patch; n lets n patches finish first; a negative count never stalls.
    bspatchFinishes_ = finished;
}

void UpgradeSystem::losePowerAtPacket(int upload, uint32_t seq) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Arms a loss at packet seq of the upload-th upload started after this call: upload 2, seq 5
    // loses power at the second upload's fifth packet.
    powerLossUpload_ = upload;
    powerLossSeq_ = seq;
    uploadsSinceArmed_ = 0;
}

void UpgradeSystem::losePower() {
    std::lock_guard<std::mutex> lock(mutex_);
    losePowerLocked();
}

int UpgradeSystem::powerLosses() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return powerLosses_;
}

std::vector<uint8_t> UpgradeSystem::upCmds() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return upCmds_;
}

std::vector<uint32_t> UpgradeSystem::packetSeqs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return seqs_;
}

std::vector<std::string> UpgradeSystem::shellTexts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return shellTexts_;
}

int UpgradeSystem::transFileStartCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return starts_;
}

std::unique_ptr<korvel::UgLink> UpgradeSystem::link() {
    // The link refers to this object by reference, so it must not outlive it.
    return std::make_unique<DirectLink>(*this);
}

} // namespace camsim
