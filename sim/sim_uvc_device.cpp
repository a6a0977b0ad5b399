/*
 * Adapts one simulated Camera to the host's UvcDevice interface. Each transfer or control call
 * first reads the connected flag it shares with whoever plugged the camera in, then forwards to
 * the camera or to its control set. Clearing that flag makes every later call on a handle that is
 * already open fail, without the handle being closed. Extension-unit calls report
 * kErrNotConnected, the other controls report kErrFailed, and the capability, format and audio
 * queries answer whatever the flag says.
 */
#include "sim/sim_uvc_device.h"

#include "sim/camera.h"

namespace camsim {
namespace {

using namespace korvel::platform;

// Packs the four characters little-endian, first character in the low byte: 'M','J','P','G' gives
// 0x47504A4D.
constexpr uint32_t fourcc(char a, char b, char c, char d) {
    return static_cast<uint32_t>(a) | static_cast<uint32_t>(b) << 8 | static_cast<uint32_t>(c) << 16 |
           static_cast<uint32_t>(d) << 24;
}

} // namespace

SimUvcDevice::SimUvcDevice(std::shared_ptr<Camera> camera, std::shared_ptr<std::atomic<bool>> connected,
                           std::wstring devicePath)
    : camera_(std::move(camera)), connected_(std::move(connected)), devicePath_(std::move(devicePath)) {}

bool SimUvcDevice::initExtensionUnit() {
    // Opening the extension unit succeeds exactly while the camera is still plugged in.
    return connected();
}

int SimUvcDevice::xuGet(uint8_t selector, XuBlock& block) {
    // Only the extension-unit pair reports kErrNotConnected after unplug; every control call below
    // reports kErrFailed instead.
    return connected() ? camera_->xuGet(selector, block) : kErrNotConnected;
}

int SimUvcDevice::xuSet(uint8_t selector, const XuBlock& block) {
    return connected() ? camera_->xuSet(selector, block) : kErrNotConnected;
}

bool SimUvcDevice::hasVideoProcAmp() {
    // The capability queries skip the connected check, so they keep answering from the camera's
    // controls after unplug.
    return camera_->controls().hasProcAmp();
}
bool SimUvcDevice::hasCameraControl() {
    return camera_->controls().hasCameraControl();
}
bool SimUvcDevice::hasVideoProcNode() {
    return camera_->controls().hasProcNode();
}
bool SimUvcDevice::hasCameraTerminalNode() {
    return camera_->controls().hasCameraNode();
}

int SimUvcDevice::procAmpGet(int property, int32_t& value, int32_t& flags) {
    return connected() ? camera_->controls().get(ControlUnit::ProcAmp, property, value, flags) : kErrFailed;
}
int SimUvcDevice::procAmpSet(int property, int32_t value, int32_t flags) {
    return connected() ? camera_->controls().set(ControlUnit::ProcAmp, property, value, flags) : kErrFailed;
}
int SimUvcDevice::procAmpRange(int property, ControlRange& range) {
    return connected() ? camera_->controls().range(ControlUnit::ProcAmp, property, range) : kErrFailed;
}
int SimUvcDevice::cameraControlGet(int property, int32_t& value, int32_t& flags) {
    return connected() ? camera_->controls().get(ControlUnit::CameraControl, property, value, flags)
                       : kErrFailed;
}
int SimUvcDevice::cameraControlSet(int property, int32_t value, int32_t flags) {
    return connected() ? camera_->controls().set(ControlUnit::CameraControl, property, value, flags)
                       : kErrFailed;
}
int SimUvcDevice::cameraControlRange(int property, ControlRange& range) {
    return connected() ? camera_->controls().range(ControlUnit::CameraControl, property, range) : kErrFailed;
}

int SimUvcDevice::powerLineFrequencyGet(int32_t& value) {
    // The control set's get also fills in flags, but this interface returns only the value, so the
    // flags are discarded.
    int32_t flags = 0;
    return connected() ? camera_->controls().get(ControlUnit::Node, kNodePowerLineFrequency, value, flags)
                       : kErrFailed;
}
int SimUvcDevice::powerLineFrequencySet(int32_t value) {
    // The interface passes no flags, so power-line frequency is always written in manual mode.
    return connected() ? camera_->controls().set(ControlUnit::Node, kNodePowerLineFrequency, value,
                                                 kControlFlagManual)
                       : kErrFailed;
}
int SimUvcDevice::powerLineFrequencyRange(ControlRange& range) {
    return connected() ? camera_->controls().range(ControlUnit::Node, kNodePowerLineFrequency, range)
                       : kErrFailed;
}
int SimUvcDevice::panRelativeRange(ControlRange& range) {
    return connected() ? camera_->controls().range(ControlUnit::Node, kNodePanRelative, range) : kErrFailed;
}
int SimUvcDevice::tiltRelativeRange(ControlRange& range) {
    return connected() ? camera_->controls().range(ControlUnit::Node, kNodeTiltRelative, range) : kErrFailed;
}
int SimUvcDevice::putPanTilt(int32_t pan, int32_t tilt, int32_t flags) {
    // Pan and tilt go to the control set as a single call, not as two separate node writes.
    return connected() ? camera_->controls().putPanTilt(pan, tilt, flags) : kErrFailed;
}

std::vector<VideoFormat> SimUvcDevice::videoFormats() {
    const uint32_t mjpg = fourcc('M', 'J', 'P', 'G');
    const uint32_t yuy2 = fourcc('Y', 'U', 'Y', '2');
    // This list does not depend on the camera's configuration or on the connected flag; every
    // opened device offers the same three formats.
    return {
        VideoFormat{mjpg, 1920, 1080, 333333, 666666},
        VideoFormat{mjpg, 1280, 720, 333333, 666666},
        VideoFormat{yuy2, 640, 480, 333333, 666666},
    };
}

std::optional<AudioDeviceInfo> SimUvcDevice::pairedAudio() {
    // The audio entry's path is the device path with "#AUDIO" appended, so path P gives P#AUDIO; a
    // camera without audio gets nullopt.
    if (!camera_->config().hasAudio) return std::nullopt;
    return AudioDeviceInfo{L"ZELVIX camsim microphone", devicePath_ + L"#AUDIO"};
}

} // namespace camsim
