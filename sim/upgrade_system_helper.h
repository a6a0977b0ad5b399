#pragma once
// Puts an UpgradeSystem on a simulated camera: in the main system the camera's shell messages go to its
// interpreter; as the updater (or a helper answering in its place) it takes over the camera's extension unit,
// with downloads through video frames handed to a FrameSenderHelper over the same sandbox.
#include <atomic>
#include <memory>

#include "sim/frame_sender.h"
#include "sim/upgrade_system.h"
#include "sim/usb_helper.h"

namespace camsim {

class Camera;

// Routes the main system's shell messages to the upgrade system's interpreter (in MainSystem mode).
void attachMainSystemShell(Camera& camera, std::shared_ptr<UpgradeSystem> system);

class UpgradeSystemHelper : public UsbHelper {
public:
    UpgradeSystemHelper(std::weak_ptr<Camera> camera, std::shared_ptr<UpgradeSystem> system);
    int xuGet(uint8_t selector, korvel::platform::XuBlock& block) override;
    int xuSet(uint8_t selector, const korvel::platform::XuBlock& block) override;
    void streamOn() override;
    void streamOff() override;

    // The upgrade program version on selector 7 (0: stalled).
    void setProgramVersion(uint32_t version) { programVersion_ = version; }
    FrameSenderHelper& frames() { return *frames_; }
    // The upgrade system also answers the host's messages (selector 2) the way the main system does, so that
    // the host can open the camera while it is in its updater.
    void setAnswersMessages(bool on) { answersMessages_ = on; }
    bool leavesToCamera(uint8_t selector) const override { return answersMessages_ && selector == 2; }

private:
    std::shared_ptr<UpgradeSystem> system_;
    std::shared_ptr<FrameSenderHelper> frames_;
    uint32_t programVersion_ = 0;
    std::atomic<bool> answersMessages_{false};
};

} // namespace camsim
