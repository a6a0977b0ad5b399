/*
 * Wraps one UVC video device, found through the platform backend by its exact device path. open()
 * looks the device up, prepares its extension unit and probes its controls, then publishes all of
 * it together under the lock. Other methods copy the device pointer under the lock and call it
 * unlocked. Extension-unit reads and writes prepare the unit again when it was not ready, and
 * repeated not-connected reads trigger a reopen. Video formats are cached until the next close or
 * open, while the paired audio device is remembered across closes.
 */
#include "korvel/link/usb_link.h"

#include <cstring>

#include "korvel/base/clock.h"
#include "korvel/base/wide_text.h"
#include "korvel/log/log.h"

namespace korvel {
namespace {

// Reads that fail with "device not connected" this many times in a row reopen the device.
constexpr int kReopenAfterNotConnected = 6;

UvcControlSet probeControls(platform::UvcDevice& device) {
    UvcControlSet set;
    set.videoProcNode = device.hasVideoProcNode();
    if (!set.videoProcNode) KLOGW("uvc_IVideoProcAmp_Get failed");
    set.videoProcAmp = device.hasVideoProcAmp();
    if (!set.videoProcAmp) KLOGW("uvc_IAMVideoProcAmp_Get failed");
    set.cameraTerminalNode = device.hasCameraTerminalNode();
    if (!set.cameraTerminalNode) KLOGW("uvc_ICameraControl_Get failed");
    set.cameraControl = device.hasCameraControl();
    if (!set.cameraControl) KLOGW("uvc_IAMCameraControl_Get failed");
    return set;
}

// Intervals are in 100 ns units: 333333 gives 10000000 / 333333 = 30 fps. An interval of zero or
// less gives 0 instead of a division by zero.
int32_t frameRate(int64_t interval100ns) {
    return interval100ns > 0 ? static_cast<int32_t>(10000000 / interval100ns) : 0;
}

} // namespace

UsbLink::UsbLink(std::wstring devicePath, std::wstring friendlyName)
    : devicePath_(std::move(devicePath)), friendlyName_(std::move(friendlyName)),
      narrowPath_(wideToUtf8(devicePath_)) {}

int UsbLink::open() {
    KLOGD("%s", narrowPath_.c_str());
    if (isOpen()) {
        KLOGW("filter is created");
        KLOGW("device was already opened: %ls - %s", friendlyName_.c_str(), narrowPath_.c_str());
        return 0;
    }

    std::shared_ptr<platform::Platform> backend = platform::platformShared();
    std::shared_ptr<platform::UvcDevice> device;
    std::wstring foundName;
    // Only an exact path match is opened, and the first match wins.
    for (const platform::VideoDeviceInfo& info : backend->videoDevices()) {
        if (info.devicePath != devicePath_) {
            KLOGD("ignore device %ls", info.devicePath.c_str());
            continue;
        }
        KLOGD("found device: %ls", info.devicePath.c_str());
        device = backend->openUvc(info.devicePath);
        foundName = info.friendlyName;
        break;
    }
    if (!device) {
        KLOGE("create filter failed");
        return -1;
    }

    KLOGD("open successfully: %ls", foundName.c_str());
    KLOGD("                   %s", narrowPath_.c_str());
    // A fixed 100 ms pause before the extension unit is prepared; initExtensionUnitOn pauses
    // another 100 ms after a success.
    Clock::sleepMs(100);
    // A failed extension unit does not fail open(): xuReady_ stays false and extensionUnitDevice()
    // tries again on first use.
    const bool xuReady = initExtensionUnitOn(*device);
    if (!xuReady) KLOGW("uvc_xu_init failed");
    const UvcControlSet controls = probeControls(*device);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        device_ = std::move(device);
        xuReady_ = xuReady;
        controls_ = controls;
        // A fresh device starts with no failure count and no cached formats, so formats are
        // queried from the new device.
        notConnectedFailures_ = 0;
        formats_.reset();
    }
    // Looked up only when no pairing is remembered, so a reopen keeps the earlier pairing and one
    // given through setPairedAudio.
    if (!pairedAudio()) findPairedAudio();
    return 0;
}

void UsbLink::close() {
    // Declared before the lock, so it is destroyed after the lock is released: the device is freed
    // outside the lock. audio_ is deliberately left in place.
    std::shared_ptr<platform::UvcDevice> released;
    std::lock_guard<std::mutex> lock(mutex_);
    released = std::move(device_);
    xuReady_ = false;
    controls_ = {};
    formats_.reset();
}

bool UsbLink::isOpen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return device_ != nullptr;
}

std::shared_ptr<platform::UvcDevice> UsbLink::device() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return device_;
}

UvcControlSet UsbLink::controls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return controls_;
}

std::shared_ptr<platform::UvcDevice> UsbLink::extensionUnitDevice() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Fast path: a prepared unit on an open device needs no further work.
        if (device_ && xuReady_) return device_;
    }
    if (!initExtensionUnit()) {
        KLOGW("%s uvc_xu_init failed", narrowPath_.c_str());
        return nullptr;
    }
    return device();
}

bool UsbLink::initExtensionUnitOn(platform::UvcDevice& device) {
    if (!device.initExtensionUnit()) {
        KLOGE("could not get IKsControl instance associated with video input device %s", narrowPath_.c_str());
        return false;
    }
    KLOGD("!!!extension_prop success!!!");
    Clock::sleepMs(100);
    return true;
}

bool UsbLink::initExtensionUnit() {
    std::shared_ptr<platform::UvcDevice> device = this->device();
    if (!device) {
        KLOGE("not open yet: %s", narrowPath_.c_str());
        return false;
    }
    const bool ready = initExtensionUnitOn(*device);
    std::lock_guard<std::mutex> lock(mutex_);
    // A result for a device that a concurrent close or reopen replaced meanwhile is dropped,
    // leaving the new device's flag alone.
    if (device_ == device) xuReady_ = ready;
    return ready;
}

int UsbLink::xuGet(uint8_t selector, uint8_t* block60) {
    std::shared_ptr<platform::UvcDevice> device = extensionUnitDevice();
    if (!device) return -1;

    platform::XuBlock block{};
    const int rc = device->xuGet(selector, block);
    if (rc == platform::kOk) {
        std::memcpy(block60, block.data(), block.size());
        std::lock_guard<std::mutex> lock(mutex_);
        // A success resets the run of consecutive not-connected failures.
        notConnectedFailures_ = 0;
        return 0;
    }
    // Only not-connected errors count toward a reopen; other errors leave the count as it is.
    if (rc == platform::kErrNotConnected) reopenAfterDisconnects();
    KLOGW("%s KsProperty failed. Error: %d %d", narrowPath_.c_str(), rc, 0);
    return -1;
}

void UsbLink::setReopenHandler(std::function<void()> handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    reopenHandler_ = std::move(handler);
}

void UsbLink::reopenAfterDisconnects() {
    std::function<void()> handler;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Failures 1 to 5 return here, the sixth resets the count to 0 and reopens.
        if (++notConnectedFailures_ < kReopenAfterNotConnected) return;
        notConnectedFailures_ = 0;
        handler = reopenHandler_;
    }
    KLOGW("Try to reopen device.");
    // A handler replaces the built-in close-and-open; either one runs on the calling thread,
    // outside the lock.
    if (handler) {
        handler();
        return;
    }
    close();
    open();
}

int UsbLink::xuSet(uint8_t selector, const uint8_t* block60) {
    std::shared_ptr<platform::UvcDevice> device = extensionUnitDevice();
    if (!device) return -1;

    platform::XuBlock block;
    std::memcpy(block.data(), block60, block.size());
    const int rc = device->xuSet(selector, block);
    // Unlike xuGet, failed writes never count toward a reopen or reset the count.
    if (rc == platform::kOk) return 0;
    KLOGW("%s KsProperty failed, Error: %d %d", narrowPath_.c_str(), rc, 0);
    return -1;
}

std::vector<VideoFormatInfo> UsbLink::videoFormatInfo() {
    std::shared_ptr<platform::UvcDevice> device = this->device();
    if (!device) {
        KLOGE("capture filter not inited");
        return {};
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Cached list from an earlier call, until close() or open() clears it.
        if (formats_) return *formats_;
    }
    std::vector<VideoFormatInfo> formats;
    for (const platform::VideoFormat& f : device->videoFormats())
        formats.push_back(
            {f.width, f.height, frameRate(f.minFrameInterval), frameRate(f.maxFrameInterval), f.fourcc});
    std::lock_guard<std::mutex> lock(mutex_);
    formats_ = formats;
    return formats;
}

std::optional<platform::AudioDeviceInfo> UsbLink::findPairedAudio() {
    std::shared_ptr<platform::UvcDevice> device = this->device();
    if (!device) return std::nullopt;
    std::optional<platform::AudioDeviceInfo> audio = device->pairedAudio();
    if (!audio) return std::nullopt;
    KLOGI("video: %ls", devicePath_.c_str());
    KLOGD("audio: %ls", audio->devicePath.c_str());
    KLOGI("audio attached: %ls", audio->friendlyName.c_str());
    // Only a found pairing overwrites audio_; a failed lookup keeps the previous one.
    std::lock_guard<std::mutex> lock(mutex_);
    audio_ = audio;
    return audio;
}

std::optional<platform::AudioDeviceInfo> UsbLink::pairedAudio() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return audio_;
}

void UsbLink::setPairedAudio(platform::AudioDeviceInfo audio) {
    std::lock_guard<std::mutex> lock(mutex_);
    audio_ = std::move(audio);
}

} // namespace korvel
