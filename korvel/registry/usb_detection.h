#pragma once
// The detection thread's passes over USB cameras: the video pass (USB video link) and the portable pass (MTP
// link). Each adds the accepted cameras it has not registered yet and removes the registered ones of its kind
// that the host no longer lists.
#include <vector>

#include "korvel/platform/platform.h"
#include "korvel/registry/device_list.h"
#include "korvel/registry/device_notifier.h"
#include "korvel/registry/device_starter.h"
#include "korvel/registry/usb_enumeration.h"

namespace korvel {

// A new camera waits this long before its link is opened.
inline constexpr int kUsbOpenDelayMs = 100;
// The status poll before start-up: this many reads, with a pause after each failed one.
inline constexpr int kUsbStatusPolls = 5;
inline constexpr int kUsbStatusRetryMs = 1000;

struct UsbKind;

class UsbDetection {
public:
    UsbDetection(DeviceList& devices, DeviceNotifier& notifier, DeviceStarter& starter)
        : devices_(devices), notifier_(notifier), starter_(starter) {}

    // One detection cycle over what the host lists now: the video pass, then the portable pass.
    void runPasses(platform::Platform& host);
    void videoPass(const std::vector<UsbCandidate>& candidates);
    void portablePass(const std::vector<UsbCandidate>& candidates);

private:
    void pass(const UsbKind& kind, const std::vector<UsbCandidate>& candidates);
    void tryAdd(const UsbKind& kind, const UsbCandidate& candidate);
    bool cameraAnswers(Device& device);
    void removeVanished(const UsbKind& kind, const std::vector<UsbCandidate>& candidates);

    DeviceList& devices_;
    DeviceNotifier& notifier_;
    DeviceStarter& starter_;
};

} // namespace korvel
