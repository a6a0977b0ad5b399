#pragma once
// The simulated platform backend: simulated cameras plugged in as USB video devices at run time.
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "korvel/platform/platform.h"

namespace camsim {

class Camera;
class PtpResponder;

class SimPlatform : public korvel::platform::Platform {
public:
    // Plugs the camera in as a video device and returns its device path. Without a path one is made that
    // carries the camera's USB ids ("VID_3564&PID_FEF6" for product type 3). The camera's link becomes USB.
    std::wstring plugUsb(std::shared_ptr<Camera> camera, std::wstring friendlyName = L"ZELVIX camsim",
                         std::wstring path = L"");
    // Plugs the camera in as a portable device whose storage is `storageRoot` (a directory the test made) and
    // returns its identifier, which carries the camera's USB ids. The camera's link becomes MTP.
    std::wstring plugMtp(std::shared_ptr<Camera> camera, std::filesystem::path storageRoot,
                         std::wstring friendlyName = L"ZELVIX camsim");
    // The PTP responder of a portable device plugged in with plugMtp.
    std::shared_ptr<PtpResponder> responderAt(const std::wstring& id) const;
    // Removes the device; handles opened on it fail from now on.
    void unplug(const std::wstring& path);
    std::shared_ptr<Camera> cameraAt(const std::wstring& path) const;
    // How often a host listed the video devices so far. A listing counted after unplug() returned did not
    // show the device.
    uint64_t videoDeviceListings() const;

    std::vector<korvel::platform::VideoDeviceInfo> videoDevices() override;
    std::unique_ptr<korvel::platform::UvcDevice> openUvc(const std::wstring& devicePath) override;
    std::unique_ptr<korvel::platform::VideoCapture> createCapture() override;
    std::vector<korvel::platform::PortableDeviceInfo> portableDevices() override;
    std::unique_ptr<korvel::platform::PtpSession> openPtp(const std::wstring& id) override;

private:
    struct Plugged {
        std::wstring friendlyName;
        std::wstring path;
        std::shared_ptr<Camera> camera;
        std::shared_ptr<std::atomic<bool>> connected;
        std::shared_ptr<PtpResponder> responder; // portable devices only
    };
    // Shared with the captures this platform creates, which may outlive it.
    struct State {
        std::mutex mutex;
        std::vector<Plugged> plugged;
        int nextIndex = 1;
        uint64_t videoListings = 0;
        std::shared_ptr<Camera> cameraAt(const std::wstring& path);
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace camsim
