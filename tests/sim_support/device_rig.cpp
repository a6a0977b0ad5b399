/*
 * Wires a Device to a simulated camera on one link and takes it apart in reverse order. The
 * constructor scales library time and gives the camera its link. It then either plugs the camera
 * into a simulated platform installed process-wide (USB, or MTP with temporary storage) or serves
 * it over UDP on a free loopback address, and builds the Device last from the resulting id.
 * startedRig adds open, start-up and a clean record.
 */
#include "sim_support/device_rig.h"

#include <cstring>
#include <cwchar>
#include <thread>

#include "korvel/base/clock.h"
#include "sim/loopback.h"

namespace korvel::test {

namespace {

// Any value other than Usb and Net maps to Mtp.
camsim::Link simLinkOf(SimLink link) {
    switch (link) {
    case SimLink::Usb:
        return camsim::Link::Usb;
    case SimLink::Net:
        return camsim::Link::Network;
    default:
        return camsim::Link::Mtp;
    }
}

} // namespace

const char* linkName(SimLink link) {
    switch (link) {
    case SimLink::Usb:
        return "usb";
    case SimLink::Net:
        return "net";
    default:
        return "mtp";
    }
}

DeviceRig::DeviceRig(SimLink l, camsim::CameraConfig config, std::string netName, double timeScale)
    : link(l) {
    // The time scale is process-wide; the destructor puts it back to 1.0.
    Clock::setTimeScaleForTesting(timeScale);
    config.link = simLinkOf(link);
    // The product type is read before config is moved into the camera.
    const int productType = config.productType;
    camera = std::make_shared<camsim::Camera>(std::move(config));
    DeviceId id;
    id.productCode = productType;
    switch (link) {
    case SimLink::Usb:
        sim = std::make_shared<camsim::SimPlatform>();
        id.videoDevPath = sim->plugUsb(camera);
        id.videoFriendlyName = L"ZELVIX camsim";
        platform::setPlatform(sim);
        id.mode = Device::DevModeUvc;
        break;
    case SimLink::Net: {
        const std::string ip = camsim::freeLoopbackAddress();
        camera->serveUdp(ip);
        id.sourceIp = ip;
        id.devName = std::move(netName);
        id.mode = Device::DevModeNet;
        break;
    }
    case SimLink::Mtp:
        // The identifier carries the camera's USB ids, as a portable device's does.
        sim = std::make_shared<camsim::SimPlatform>();
        storage = std::make_unique<TempDir>();
        portableId = sim->plugMtp(camera, storage->path());
        id.videoDevPath = portableId;
        platform::setPlatform(sim);
        id.mode = Device::DevModeMtp;
        break;
    }
    device = std::make_unique<Device>(&id);
}

// The device goes first so it stops using the camera and platform before they go. The platform is
// cleared only if this rig installed one.
DeviceRig::~DeviceRig() {
    device.reset();
    camera->stopUdp();
    camera.reset();
    if (sim) platform::setPlatform(nullptr);
    Clock::setTimeScaleForTesting(1.0);
}

bool DeviceRig::open() {
    return d().open() == 0;
}

bool DeviceRig::startup() {
    return d().startup();
}

bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        // Past the deadline, pred gets one final check, so a condition that came true during the
        // last sleep still counts.
        if (std::chrono::steady_clock::now() > deadline) return pred();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

size_t acceptedAt(const camsim::Camera& camera, int wireSet, int wireId) {
    size_t n = 0;
    for (const camsim::ReceivedFrame& f : camera.received()) {
        if (f.accepted && f.wireSet == wireSet && f.wireId == wireId) ++n;
    }
    return n;
}

namespace {
// The start-up clock setting of product type 3 (camera set 1, id 108 → wire set 2, id 642).
constexpr int kClockWireSet = 2;
constexpr int kClockWireId = 642;
} // namespace

std::unique_ptr<DeviceRig> startedRig(SimLink link, int productType,
                                      const std::function<void(camsim::CameraConfig&)>& edit,
                                      double timeScale) {
    camsim::CameraConfig config = camsim::makeCameraConfig(productType, 1);
    if (edit) edit(config);
    auto rig = std::make_unique<DeviceRig>(link, std::move(config), "camsim-net", timeScale);
    if (!rig->openAndStart()) return nullptr;
    // For this product, start-up also sets the clock at wire (2, 642). Waiting for exactly one
    // accepted frame there keeps it out of the records a test reads after clearRecords; null if it
    // is not seen within 3 s.
    if (productType == ZelvixKiteAir &&
        !eventually([&] { return acceptedAt(*rig->camera, kClockWireSet, kClockWireId) == 1; }))
        return nullptr;
    rig->camera->clearRecords();
    return rig;
}

} // namespace korvel::test
