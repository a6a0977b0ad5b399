/*
 * Routes extension-unit get and set requests by selector to the UpgradeSystem or to a
 * FrameSenderHelper, after first letting scripted faults fail the call. UpgradeSystem answers of 0
 * or -1 are mapped to platform codes. The download selector goes to the frame sender, whose root
 * is the sandbox root; a set asking for generation first has the system build the file, and a
 * streaming get can trigger a scripted power loss. attachMainSystemShell packs each shell text
 * into a 48-byte payload for shellMessage.
 */
#include "sim/upgrade_system_helper.h"

#include <algorithm>
#include <cstring>

#include "korvel/base/bytes.h"
#include "sim/camera.h"

namespace camsim {
namespace {

using korvel::platform::kErrFailed;
using korvel::platform::kOk;
using korvel::platform::XuBlock;

constexpr uint8_t kSelTransState = 1;
constexpr uint8_t kSelSyscall = 3;
constexpr uint8_t kSelDownload = 4;
constexpr uint8_t kSelUpgradeCmd = 5;
constexpr uint8_t kSelTrans = 6;
constexpr uint8_t kSelProgramVer = 7;
// Download request: byte 0 = 5 asks the camera to build the file first; its path from byte 13.
constexpr uint8_t kDownloadGenerate = 5;
constexpr size_t kDownloadPathAt = 13;
// Download request byte 0 = 1 stops the sender; state byte 0 = 1 while it streams.
constexpr uint8_t kDownloadStop = 1;
constexpr uint8_t kDownloadStreaming = 1;

// Any nonzero answer, -1 included, becomes kErrFailed.
int result(int rc) {
    return rc == 0 ? kOk : kErrFailed;
}

} // namespace

// Byte 0 is 20 and the text follows from byte 1, cut to 47 bytes; the zeroed rest terminates
// shorter texts, while a 47-byte text has no terminator. The lambda's shared_ptr copy keeps the
// system alive as long as the hook exists.
void attachMainSystemShell(Camera& camera, std::shared_ptr<UpgradeSystem> system) {
    camera.setShellMessageHook([system](const std::string& text) {
        uint8_t payload[48] = {20};
        const size_t n = std::min<size_t>(text.size(), 47);
        std::memcpy(payload + 1, text.data(), n);
        system->shellMessage(payload);
    });
}

UpgradeSystemHelper::UpgradeSystemHelper(std::weak_ptr<Camera> camera, std::shared_ptr<UpgradeSystem> system)
    : system_(std::move(system)), frames_(std::make_shared<FrameSenderHelper>(std::move(camera))) {
    const std::string root = system_->fs().root();
    // The sender reads from the same sandbox the upgrade system writes, so downloads see uploaded
    // and generated files.
    frames_->edit([root](FrameSender& sender, VideoStreamFaults&) { sender.root = root; });
}

void UpgradeSystemHelper::failTransfers(HelperXuFault fault) {
    std::lock_guard<std::mutex> lock(faultMutex_);
    faults_.push_back(fault);
}

int UpgradeSystemHelper::failedTransfers() const {
    std::lock_guard<std::mutex> lock(faultMutex_);
    return failed_;
}

void UpgradeSystemHelper::losePowerAtStreamingRead(int n) {
    std::lock_guard<std::mutex> lock(faultMutex_);
    powerLossRead_ = n;
}

// Counts down on each call: with n = 3 the third streaming read returns true; 0 or a negative
// value never fires.
bool UpgradeSystemHelper::powerLossDue() {
    std::lock_guard<std::mutex> lock(faultMutex_);
    return powerLossRead_ > 0 && --powerLossRead_ == 0;
}

// Only the first entry matching selector and direction is used per call. Its `after` lets that
// many calls through first; it then fails `count` calls with `code` and is removed.
int UpgradeSystemHelper::faultDue(uint8_t selector, bool set) {
    std::lock_guard<std::mutex> lock(faultMutex_);
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->selector != selector || it->set != set) continue;
        if (it->after > 0) {
            --it->after;
            return kOk;
        }
        const int code = it->code;
        if (--it->count <= 0) faults_.erase(it);
        ++failed_;
        return code;
    }
    return kOk;
}

int UpgradeSystemHelper::xuGet(uint8_t selector, XuBlock& block) {
    if (const int code = faultDue(selector, false); code != kOk) return code;
    switch (selector) {
    case kSelTransState:
        return result(system_->transFileTransStateGet(block));
    case kSelUpgradeCmd:
        return result(system_->ugUpCmdState(block));
    case kSelTrans:
        return result(system_->transFileMagicGet(block));
    case kSelDownload: {
        const int rc = frames_->xuGet(selector, block);
        // Only a successful read reporting that the sender streams can trigger the loss; the
        // caller then gets a zeroed block and kErrNotConnected.
        if (rc == kOk && block[0] == kDownloadStreaming && powerLossDue()) {
            system_->losePower();
            // The sender's memory goes with the power.
            frames_->edit([](FrameSender& sender, VideoStreamFaults&) {
                XuBlock stop{};
                stop[0] = kDownloadStop;
                sender.request(stop);
            });
            block.fill(0);
            return korvel::platform::kErrNotConnected;
        }
        return rc;
    }
    case kSelProgramVer:
        block.fill(0);
        // Without a set program version the read fails; otherwise bytes 0 to 3 hold it
        // little-endian.
        if (programVersion_ == 0) return kErrFailed;
        korvel::putLe32(block.data(), programVersion_);
        return kOk;
    default:
        return kErrFailed;
    }
}

int UpgradeSystemHelper::xuSet(uint8_t selector, const XuBlock& block) {
    if (const int code = faultDue(selector, true); code != kOk) return code;
    switch (selector) {
    case kSelTransState:
        return result(system_->transFileStart(block));
    case kSelSyscall:
        return result(system_->ugSyscall(block));
    case kSelUpgradeCmd:
        return result(system_->ugUpCmd(block));
    case kSelTrans:
        return result(system_->transFileTrans(block));
    case kSelDownload:
        // The file is generated before the request reaches the frame sender, so it exists when
        // sending starts; the path runs from byte 13 and is bounded by the block's end.
        if (block[0] == kDownloadGenerate) {
            const auto* path = reinterpret_cast<const char*>(&block[kDownloadPathAt]);
            system_->generate(std::string(path, strnlen(path, block.size() - kDownloadPathAt)));
        }
        return frames_->xuSet(selector, block);
    default:
        return kErrFailed;
    }
}

void UpgradeSystemHelper::streamOn() {
    frames_->streamOn();
}
void UpgradeSystemHelper::streamOff() {
    frames_->streamOff();
}

} // namespace camsim
