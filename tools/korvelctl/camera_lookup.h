#pragma once
// The registry finds cameras on its own threads; a one-shot command waits for them to come up.
#include <list>
#include <memory>
#include <string>

class Device;
class Devices;

namespace korvelctl {

// Waits until at least `atLeast` cameras are listed (0: the whole time), at most `seconds`.
std::list<std::shared_ptr<Device>> waitForCameras(Devices& devices, size_t atLeast, double seconds);
// Waits until the camera with this serial number is listed, at most `seconds`; null when it is not.
std::shared_ptr<Device> waitForCamera(Devices& devices, const std::string& serial, double seconds);

} // namespace korvelctl
