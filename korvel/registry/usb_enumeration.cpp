/*
 * Builds the accepted USB cameras for a detection pass from what the host lists now. A video
 * device passes by the name rule, or else by having a camera vendor and accepted ids, both parsed
 * from its device path. A portable device passes by the name rule or by ids parsed from its
 * identifier. Each accepted entry takes the host's strings by move.
 */
#include "korvel/registry/usb_enumeration.h"

#include "korvel/log/log.h"
#include "korvel/registry/usb_acceptance.h"

namespace korvel {

std::vector<UsbCandidate> videoCandidates(platform::Platform& host) {
    std::vector<UsbCandidate> out;
    for (platform::VideoDeviceInfo& device : host.videoDevices()) {
        // A device without a path cannot be told apart from the next one.
        if (device.devicePath.empty()) continue;
        // Only a name that the rule rejects falls back to the ids, and only a camera vendor's ids
        // reach the log.
        if (!nameRuleAccepts(device.friendlyName)) {
            const UsbIds ids = parseUsbIds(device.devicePath);
            if (!isCameraVendor(ids.vendorId)) continue;
            KLOGD("uvc vid = 0x%04x, pid = 0x%04x", static_cast<unsigned>(ids.vendorId),
                  static_cast<unsigned>(ids.productId));
            if (!usbIdsAccepted(ids)) continue;
        }
        out.push_back(UsbCandidate{std::move(device.friendlyName), std::move(device.devicePath)});
    }
    return out;
}

std::vector<UsbCandidate> portableCandidates(platform::Platform& host) {
    std::vector<UsbCandidate> out;
    for (platform::PortableDeviceInfo& device : host.portableDevices()) {
        if (device.friendlyName.empty()) KLOGD("The device did not provide a friendly name.");
        if (!nameRuleAccepts(device.friendlyName) && !usbIdsAccepted(parseUsbIds(device.id))) continue;
        out.push_back(UsbCandidate{std::move(device.friendlyName), std::move(device.id)});
    }
    return out;
}

} // namespace korvel
