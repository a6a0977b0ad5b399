/*
 * Declares the simulated UvcDevice, which holds the camera, a connected flag shared with the
 * platform's plugged entry, and the path the device was opened under. The flag is the only thing
 * that links an open handle to plugging and unplugging.
 */
#pragma once
// One opened simulated USB camera as the host's UvcDevice sees it. After the camera is unplugged every
// extension-unit transfer fails with the "device not connected" code.
#include <atomic>
#include <memory>
#include <string>

#include "korvel/platform/platform.h"

namespace camsim {

class Camera;

// Every override forwards to the camera; none of them keeps control state of its own.
class SimUvcDevice : public korvel::platform::UvcDevice {
public:
    SimUvcDevice(std::shared_ptr<Camera> camera, std::shared_ptr<std::atomic<bool>> connected,
                 std::wstring devicePath);

    bool initExtensionUnit() override;
    int xuGet(uint8_t selector, korvel::platform::XuBlock& block) override;
    int xuSet(uint8_t selector, const korvel::platform::XuBlock& block) override;

    bool hasVideoProcAmp() override;
    bool hasCameraControl() override;
    bool hasVideoProcNode() override;
    bool hasCameraTerminalNode() override;

    int procAmpGet(int property, int32_t& value, int32_t& flags) override;
    int procAmpSet(int property, int32_t value, int32_t flags) override;
    int procAmpRange(int property, korvel::platform::ControlRange& range) override;
    int cameraControlGet(int property, int32_t& value, int32_t& flags) override;
    int cameraControlSet(int property, int32_t value, int32_t flags) override;
    int cameraControlRange(int property, korvel::platform::ControlRange& range) override;

    int powerLineFrequencyGet(int32_t& value) override;
    int powerLineFrequencySet(int32_t value) override;
    int powerLineFrequencyRange(korvel::platform::ControlRange& range) override;
    int panRelativeRange(korvel::platform::ControlRange& range) override;
    int tiltRelativeRange(korvel::platform::ControlRange& range) override;
    int putPanTilt(int32_t pan, int32_t tilt, int32_t flags) override;

    std::vector<korvel::platform::VideoFormat> videoFormats() override;
    std::optional<korvel::platform::AudioDeviceInfo> pairedAudio() override;

private:
    // The flag is an atomic in shared ownership, so this handle can read it even after the
    // platform's entry for the camera is gone.
    bool connected() const { return connected_->load(); }
    std::shared_ptr<Camera> camera_;
    // The flag is shared, not copied, so an unplug that clears it is seen by every handle opened
    // on that device.
    std::shared_ptr<std::atomic<bool>> connected_;
    // Used only to derive the paired audio path.
    std::wstring devicePath_;
};

} // namespace camsim
