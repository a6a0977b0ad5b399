#pragma once
// Puts an UpgradeSystem on a simulated camera: in the main system the camera's shell messages go to its
// interpreter; as the updater (or a helper answering in its place) it takes over the camera's extension unit,
// with downloads through video frames handed to a FrameSenderHelper over the same sandbox.
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "sim/frame_sender.h"
#include "sim/upgrade_system.h"
#include "sim/usb_helper.h"

namespace camsim {

class Camera;

// Routes the main system's shell messages to the upgrade system's interpreter (in MainSystem mode).
void attachMainSystemShell(Camera& camera, std::shared_ptr<UpgradeSystem> system);

// Extension-unit transfers of the upgrade program that fail: the next `count` transfers on `selector` in
// this direction fail with `code` (kErrFailed, or kErrNotConnected as when the bus drops the device for a
// moment) once `after` more of them went through.
struct HelperXuFault {
    uint8_t selector = 0;
    bool set = true;
    int count = 1;
    int code = korvel::platform::kErrFailed;
    int after = 0;
};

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

    // Adds a fault. Several may wait on one selector and direction: the earliest added counts and fails
    // first, the next one starts counting its passes once that one is used up.
    void failTransfers(HelperXuFault fault);
    // Transfers failed by these faults so far.
    int failedTransfers() const;
    // The camera loses power (UpgradeSystem::losePower) at the n-th read of the download state that finds it
    // streaming a file in video frames; that read fails as for a device gone from the bus.
    void losePowerAtStreamingRead(int n);

private:
    // The failure code due for this transfer, or kOk.
    int faultDue(uint8_t selector, bool set);
    bool powerLossDue();

    mutable std::mutex faultMutex_;
    std::vector<HelperXuFault> faults_;
    int failed_ = 0;
    int powerLossRead_ = 0;
    std::shared_ptr<UpgradeSystem> system_;
    std::shared_ptr<FrameSenderHelper> frames_;
    uint32_t programVersion_ = 0;
    std::atomic<bool> answersMessages_{false};
};

} // namespace camsim
