/*
 * Supplies the real DeviceStarter, which forwards each step to the device's internals or to its
 * public status call; makeDeviceStarter hands out a new shared instance on each call.
 */
#include "korvel/registry/device_starter.h"

#include <system_error>

#include "korvel/device/device_private.h"
#include "korvel/log/log.h"

namespace korvel {
namespace {

class RealDeviceStarter : public DeviceStarter {
public:
    int open(Device& device) override {
        // A loop thread that cannot be started fails this camera, not the detection thread.
        try {
            return DeviceInternals::of(device)->open();
        } catch (const std::system_error& e) {
            KLOGE("failed to start the device loop: %s", e.what());
            return -1;
        }
    }
    int pollStatus(Device& device, CameraStatus& status) override {
        return device.cameraGetCameraStatusU(status);
    }
    bool startUp(Device& device) override { return DeviceInternals::of(device)->startup(); }
    void pauseForUpgrade(Device& device) override {
        // Only sets the flag on the connection's loop; nothing here waits for the loop to act on
        // it.
        DeviceInternals::of(device)->conn->loop().setUpgradePause(true);
    }
    void close(Device& device) override { DeviceInternals::of(device)->close(); }
};

} // namespace

std::shared_ptr<DeviceStarter> makeDeviceStarter() {
    return std::make_shared<RealDeviceStarter>();
}

} // namespace korvel
