/*
 * Keeps the list of simulated cameras plugged in as UVC or MTP devices and answers the library's
 * device queries from it. plugUsb and plugMtp add entries under the shared state's mutex.
 * Listings, open calls and the capture lookup all search that list by path. unplug clears the
 * entry's connected flag, which every device opened on it shares, then removes the entry.
 */
#include "sim/sim_platform.h"

#include <algorithm>
#include <cwchar>

#include "sim/camera.h"
#include "sim/ptp_responder.h"
#include "sim/sim_capture.h"
#include "sim/sim_uvc_device.h"

namespace camsim {

std::wstring SimPlatform::plugUsb(std::shared_ptr<Camera> camera, std::wstring friendlyName,
                                  std::wstring path) {
    camera->setLink(Link::Usb);
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (path.empty()) {
        const CameraConfig& cfg = camera->config();
        // A nonzero configured product ID wins; zero falls back to the default for the product
        // type.
        const unsigned pid = cfg.usbProductId ? cfg.usbProductId : usbProductIdOf(cfg.productType);
        wchar_t buf[160];
        // The counter, printed as four zero-padded digits, makes each generated path differ from
        // the ones generated before it; the IDs are printed as four uppercase hex digits.
        std::swprintf(buf, sizeof buf / sizeof buf[0],
                      L"\\\\?\\USB#VID_%04X&PID_%04X&MI_00#CAMSIM%04d#{E5323777-F976-4F5B-9B55-B94699C46E44}"
                      L"\\GLOBAL",
                      static_cast<unsigned>(cfg.usbVendorId), pid, state_->nextIndex++);
        // An explicit path is used as given, even when another entry already has it, and lookups
        // return the first matching entry.
        path = buf;
    }
    // A null responder marks the entry as UVC. The shared connected flag is later copied into each
    // device opened on this entry.
    state_->plugged.push_back(Plugged{std::move(friendlyName), path, std::move(camera),
                                      std::make_shared<std::atomic<bool>>(true), nullptr});
    return path;
}

std::wstring SimPlatform::plugMtp(std::shared_ptr<Camera> camera, std::filesystem::path storageRoot,
                                  std::wstring friendlyName) {
    camera->setLink(Link::Mtp);
    auto responder = std::make_shared<PtpResponder>(camera, std::move(storageRoot));
    std::lock_guard<std::mutex> lock(state_->mutex);
    const CameraConfig& cfg = camera->config();
    const unsigned pid = cfg.usbProductId ? cfg.usbProductId : usbProductIdOf(cfg.productType);
    wchar_t buf[160];
    // MTP IDs draw from the same counter as USB paths, so their indexes never repeat across the
    // two kinds.
    std::swprintf(buf, sizeof buf / sizeof buf[0], L"\\\\?\\USB#VID_%04X&PID_%04X#CAMSIMMTP%04d#PORTABLE",
                  static_cast<unsigned>(cfg.usbVendorId), pid, state_->nextIndex++);
    std::wstring id = buf;
    state_->plugged.push_back(Plugged{std::move(friendlyName), id, std::move(camera),
                                      std::make_shared<std::atomic<bool>>(true), std::move(responder)});
    return id;
}

std::shared_ptr<PtpResponder> SimPlatform::responderAt(const std::wstring& id) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    for (const Plugged& p : state_->plugged) {
        if (p.path == id) return p.responder;
    }
    return nullptr;
}

void SimPlatform::unplug(const std::wstring& path) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    auto& plugged = state_->plugged;
    const auto it =
        std::find_if(plugged.begin(), plugged.end(), [&](const Plugged& p) { return p.path == path; });
    if (it == plugged.end()) return;
    // Devices already opened hold their own copy of this flag, so they see the unplug after the
    // entry is erased.
    it->connected->store(false);
    plugged.erase(it);
}

std::shared_ptr<Camera> SimPlatform::State::cameraAt(const std::wstring& path) {
    std::lock_guard<std::mutex> lock(mutex);
    for (const Plugged& p : plugged) {
        if (p.path == path) return p.camera;
    }
    return nullptr;
}

std::shared_ptr<Camera> SimPlatform::cameraAt(const std::wstring& path) const {
    return state_->cameraAt(path);
}

// The number of calls to videoDevices so far.
uint64_t SimPlatform::videoDeviceListings() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->videoListings;
}

std::vector<korvel::platform::VideoDeviceInfo> SimPlatform::videoDevices() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    ++state_->videoListings;
    std::vector<korvel::platform::VideoDeviceInfo> out;
    for (const Plugged& p : state_->plugged) {
        // Only UVC entries are listed here; MTP entries are listed by portableDevices.
        if (!p.responder) out.push_back({p.friendlyName, p.path});
    }
    return out;
}

std::unique_ptr<korvel::platform::UvcDevice> SimPlatform::openUvc(const std::wstring& devicePath) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    for (const Plugged& p : state_->plugged) {
        // Each open makes a new device over the same camera and connected flag; null when the path
        // is not plugged or belongs to an MTP entry.
        if (p.path == devicePath && !p.responder)
            return std::make_unique<SimUvcDevice>(p.camera, p.connected, p.path);
    }
    return nullptr;
}

std::unique_ptr<korvel::platform::VideoCapture> SimPlatform::createCapture() {
    // The lookup holds its own copy of the state pointer, keeping the state alive as long as the
    // capture exists.
    return std::make_unique<SimCapture>(
        [state = state_](const std::wstring& path) { return state->cameraAt(path); });
}

std::vector<korvel::platform::PortableDeviceInfo> SimPlatform::portableDevices() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    std::vector<korvel::platform::PortableDeviceInfo> out;
    for (const Plugged& p : state_->plugged) {
        if (p.responder) out.push_back({p.path, p.friendlyName});
    }
    return out;
}

std::unique_ptr<korvel::platform::PtpSession> SimPlatform::openPtp(const std::wstring& id) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    for (const Plugged& p : state_->plugged) {
        // Opens a session only on an MTP entry, sharing its responder and connected flag; null
        // otherwise.
        if (p.path == id && p.responder) return std::make_unique<SimPtpSession>(p.responder, p.connected);
    }
    return nullptr;
}

} // namespace camsim
