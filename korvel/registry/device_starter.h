#pragma once
// How the finders bring a camera up and take it down. The real starter drives the device's own link,
// status read, start-up exchange and loop; tests put their own in its place.
#include <memory>

#include "korvel/Device.h"

namespace korvel {

class DeviceStarter {
public:
    virtual ~DeviceStarter() = default;
    // Builds the device from the finder's record; opens nothing.
    virtual std::shared_ptr<Device> make(DeviceId& id) { return std::make_shared<Device>(&id); }
    // Opens the link of the device's mode and starts its loop: 0 on success.
    virtual int open(Device& device) = 0;
    // One status read (cameraGetCameraStatusU): 0 when the camera answered.
    virtual int pollStatus(Device& device, CameraStatus& status) = 0;
    // The start-up exchange: true on success.
    virtual bool startUp(Device& device) = 0;
    // Sets the upgrade-pause flag of the device's loop, so that the upgrade task can take the camera over.
    virtual void pauseForUpgrade(Device& device) = 0;
    // Stops the loop and closes the link.
    virtual void close(Device& device) = 0;
};

std::shared_ptr<DeviceStarter> makeDeviceStarter();

} // namespace korvel
