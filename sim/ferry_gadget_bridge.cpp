/*
 * Hosts ferry's code inside this process. The bridge prepares a sandbox tree, installs seams for
 * the root directory, the shell and sleep, starts ferry, and runs its main step on a thread until
 * destruction. A Helper handed to the camera turns extension-unit reads and writes into class
 * control transfers on the simulated gadget, and feeds the frames ferry streams into the camera's
 * video queue. Shell commands are recorded; for commands wrapped to write their status to
 * /log/sysret, that file is written into the sandbox using a status from a test callback.
 */
#include "sim/ferry_gadget_bridge.h"

#include <filesystem>
#include <fstream>

#include <linux/usb/video.h>

#include "ferry/seams.h"
#include "korvel/base/clock.h"
#include "sim/camera.h"

namespace camsim {
namespace {

using korvel::platform::kErrFailed;
using korvel::platform::kOk;
using korvel::platform::XuBlock;

// The bmRequestType values for class requests to an interface, one per direction.
constexpr uint8_t kClassInterfaceIn = USB_DIR_IN | USB_TYPE_CLASS | USB_RECIP_INTERFACE;
constexpr uint8_t kClassInterfaceOut = USB_DIR_OUT | USB_TYPE_CLASS | USB_RECIP_INTERFACE;
// The wrapper ferry puts around a command whose exit status it reads back from /log/sysret.
constexpr char kSysretSuffix[] = " ; echo $? > /log/sysret";
constexpr char kSysretPrefix[] = "rm /log/sysret; ";
// Frames the host has not taken yet before the gadget holds the next one back.
constexpr size_t kHostFrameQueue = 4;

void sleepMs(unsigned ms) {
    korvel::Clock::sleepMs(ms);
}

} // namespace

// What the camera sees: extension-unit transfers become control transfers on the gadget, the host's capture
// becomes the gadget's stream. Shared with the camera, so it holds the gadget, not the bridge.
class FerryGadgetBridge::Helper : public UsbHelper {
public:
    // The camera is held weakly: the camera owns this helper through a shared pointer, so a strong
    // reference here would keep both alive forever.
    Helper(std::shared_ptr<FerrySimGadget> gadget, std::weak_ptr<Camera> camera, uint16_t xuIndex)
        : gadget_(std::move(gadget)), camera_(std::move(camera)), xuIndex_(xuIndex) {}

    int xuGet(uint8_t selector, XuBlock& block) override {
        std::vector<uint8_t> data;
        // wValue carries the selector in its high byte and wIndex carries entity << 8 | interface.
        // Any non-zero result from the gadget becomes kErrFailed.
        if (gadget_->control(kClassInterfaceIn, UVC_GET_CUR, static_cast<uint16_t>(selector << 8), xuIndex_,
                             static_cast<uint16_t>(block.size()), data) != 0)
            return kErrFailed;
        block.fill(0);
        // At most one block is copied; a shorter answer leaves the rest of the block zero.
        std::copy_n(data.begin(), std::min(data.size(), block.size()), block.begin());
        return kOk;
    }

    int xuSet(uint8_t selector, const XuBlock& block) override {
        std::vector<uint8_t> data(block.begin(), block.end());
        return gadget_->control(kClassInterfaceOut, UVC_SET_CUR, static_cast<uint16_t>(selector << 8),
                                xuIndex_, static_cast<uint16_t>(block.size()), data) == 0
                   ? kOk
                   : kErrFailed;
    }

    void streamOn() override {
        // Returning false makes the gadget hold the frame back: with kHostFrameQueue 4, a fifth
        // frame waits until the host takes one. Once the camera is gone, frames are reported as
        // delivered and dropped.
        gadget_->streamOn([camera = camera_](const uint8_t* data, size_t size) {
            auto cam = camera.lock();
            if (!cam) return true; // nobody listens: the frame is lost on the wire
            if (cam->queuedVideoFrames() >= kHostFrameQueue) return false;
            cam->queueVideoFrame(std::vector<uint8_t>(data, data + size));
            return true;
        });
    }

    void streamOff() override { gadget_->streamOff(); }

private:
    std::shared_ptr<FerrySimGadget> gadget_;
    std::weak_ptr<Camera> camera_;
    uint16_t xuIndex_;
};

std::unique_ptr<FerryGadgetBridge> FerryGadgetBridge::start(std::shared_ptr<Camera> camera,
                                                            FerryBridgeOptions options) {
    return std::unique_ptr<FerryGadgetBridge>(new FerryGadgetBridge(std::move(camera), std::move(options)));
}

FerryGadgetBridge::FerryGadgetBridge(std::shared_ptr<Camera> camera, FerryBridgeOptions options)
    : options_(std::move(options)), camera_(camera), gadget_(std::make_shared<FerrySimGadget>()) {
    namespace fs = std::filesystem;
    // Creates the directories ferry writes under the sandbox before ferry starts.
    const fs::path root(options_.sandbox);
    for (const char* dir : {"log", "app/updater", "app/private/upgrade/fw"})
        fs::create_directories(root / dir);
    if (options_.networkGadget) {
        fs::create_directories(root / "sys/class/net/usb0");
        std::ofstream(root / "sys/class/net/usb0/operstate") << "up\n";
    }
    // The control interface is 2 beside a network function and 0 otherwise; with entity 10 and no
    // network function, wIndex is 0x0A00.
    const uint8_t controlInterface = options_.networkGadget ? 2 : 0;
    helper_ = std::make_shared<Helper>(gadget_, camera_,
                                       static_cast<uint16_t>(options_.xuEntity << 8 | controlInterface));

    // Refused opens are set before ferry_startup, so ferry's first open attempts already see them.
    gadget_->refuseOpens(options_.refuseOpens);
    ferry_set_root(options_.sandbox.c_str());
    ferry_set_shell(&FerryGadgetBridge::record, this);
    ferry_set_sleep(&sleepMs);
    ferry_reset();
    ferry_startup();
    // The helper is attached only after ferry has started, so until then the camera answers its
    // extension unit itself.
    camera->setUsbHelper(helper_);
    mainLoop_ = std::thread([this] {
        while (!stop_.load())
            ferry_main_step();
    });
}

// Detaching first stops new camera transfers from reaching the gadget. The stop flag plus
// ferry_request_stop end the loop, and the join ensures the loop thread is finished before ferry
// is reset and its seams are cleared.
FerryGadgetBridge::~FerryGadgetBridge() {
    if (auto camera = camera_.lock()) camera->setUsbHelper(nullptr);
    stop_.store(true);
    ferry_request_stop();
    mainLoop_.join();
    ferry_reset();
    ferry_set_shell(nullptr, nullptr);
    ferry_set_root(nullptr);
    ferry_set_sleep(nullptr);
}

// Trampoline for the C shell seam; context is the bridge pointer registered with ferry_set_shell.
int FerryGadgetBridge::record(void* context, const char* command) {
    return static_cast<FerryGadgetBridge*>(context)->recordCommand(command);
}

int FerryGadgetBridge::recordCommand(const std::string& command) {
    std::function<int(const std::string&)> status;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        commands_.push_back(command);
        // The callback is copied under the lock and called outside it, so it may call commands or
        // setCommandStatus without deadlocking on the non-recursive mutex.
        status = status_;
    }
    // "rm /log/sysret; <command> ; echo $? > /log/sysret": play the shell's part against the sandbox.
    const std::string prefix = kSysretPrefix, suffix = kSysretSuffix;
    // The length check keeps the prefix and suffix from overlapping, so the inner length can never
    // be negative. For example, "rm /log/sysret; ls ; echo $? > /log/sysret" yields "ls".
    if (command.size() >= prefix.size() + suffix.size() && command.starts_with(prefix) &&
        command.ends_with(suffix)) {
        const std::string inner =
            command.substr(prefix.size(), command.size() - prefix.size() - suffix.size());
        // With no callback set, every wrapped command reports status 0.
        const int code = status ? status(inner) : 0;
        std::ofstream(std::filesystem::path(options_.sandbox) / "log/sysret") << code << "\n";
        return 0;
    }
    // The recorder returns 0 whether or not the command had the wrapper.
    return 0;
}

std::vector<std::string> FerryGadgetBridge::commands() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return commands_;
}

void FerryGadgetBridge::setCommandStatus(std::function<int(const std::string&)> status) {
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = std::move(status);
}

} // namespace camsim
