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

int result(int rc) {
    return rc == 0 ? kOk : kErrFailed;
}

} // namespace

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
    frames_->edit([root](FrameSender& sender, VideoStreamFaults&) { sender.root = root; });
}

int UpgradeSystemHelper::xuGet(uint8_t selector, XuBlock& block) {
    switch (selector) {
    case kSelTransState:
        return result(system_->transFileTransStateGet(block));
    case kSelUpgradeCmd:
        return result(system_->ugUpCmdState(block));
    case kSelTrans:
        return result(system_->transFileMagicGet(block));
    case kSelDownload:
        return frames_->xuGet(selector, block);
    case kSelProgramVer:
        block.fill(0);
        if (programVersion_ == 0) return kErrFailed;
        korvel::putLe32(block.data(), programVersion_);
        return kOk;
    default:
        return kErrFailed;
    }
}

int UpgradeSystemHelper::xuSet(uint8_t selector, const XuBlock& block) {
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
