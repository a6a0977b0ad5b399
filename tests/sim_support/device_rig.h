#pragma once
// A Device wired to a simulated camera on one link: real UDP on loopback, the simulated USB backend, or the
// simulated portable-device backend (the camera's PTP responder with its storage in a temporary directory).
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "korvel/Device.h"
#include "korvel/device/device_private.h"
#include "sim/camera.h"
#include "sim/sim_platform.h"
#include "support/temp_dir.h"

namespace korvel::test {

enum class SimLink { Usb, Net, Mtp };

const char* linkName(SimLink link);

// Library time runs fast in these tests: a second takes 100 ms. Faster scales let a busy machine's
// scheduling delays pass for a camera's one-second time-out.
constexpr double kDeviceTestTimeScale = 0.1;

class DeviceRig {
public:
    // The camera gets `config` with the link set; network cameras are announced under `netName`.
    DeviceRig(SimLink link, camsim::CameraConfig config, std::string netName = "camsim-net",
              double timeScale = kDeviceTestTimeScale);
    ~DeviceRig();
    DeviceRig(const DeviceRig&) = delete;
    DeviceRig& operator=(const DeviceRig&) = delete;

    bool open();
    bool startup();
    bool openAndStart() { return open() && startup(); }

    DevicePrivate& d() { return *DeviceInternals::of(*device); }

    const SimLink link;
    std::shared_ptr<camsim::Camera> camera;
    std::shared_ptr<camsim::SimPlatform> sim;
    std::unique_ptr<TempDir> storage; // the MTP camera's storage
    std::wstring portableId;          // the MTP camera's identifier
    std::unique_ptr<Device> device;
};

// A device opened and started against a fresh camera of this product; the start-up traffic is awaited and
// then forgotten, so that the camera's records hold only what a test sends.
// Tests that make many synchronous requests may run library time slower, so that a loaded machine does not
// push an answer past its time-out.
std::unique_ptr<DeviceRig> startedRig(SimLink link, int productType,
                                      const std::function<void(camsim::CameraConfig&)>& edit = {},
                                      double timeScale = kDeviceTestTimeScale);

// Polls (real time) until pred holds.
bool eventually(const std::function<bool()>& pred,
                std::chrono::milliseconds timeout = std::chrono::seconds(3));

// Frames the camera accepted at this wire set and id.
size_t acceptedAt(const camsim::Camera& camera, int wireSet, int wireId);

} // namespace korvel::test
