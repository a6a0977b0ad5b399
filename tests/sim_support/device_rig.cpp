#include "sim_support/device_rig.h"

#include <cstring>
#include <cwchar>
#include <thread>

#include "korvel/base/clock.h"
#include "korvel/link/mtp_channel.h"
#include "sim/loopback.h"

namespace korvel::test {

namespace {

// The camera's side of the MTP message channel: frames go to the camera, its frames come back queued.
class CameraMtpEndpoint : public MtpEndpoint {
public:
    explicit CameraMtpEndpoint(std::shared_ptr<camsim::Camera> camera) : camera_(std::move(camera)) {}
    int sendMessage(const uint8_t* frame, size_t len) override {
        camera_->receiveFromHost(frame, len);
        return 0;
    }
    int receiveMessage(uint8_t* buffer, size_t capacity) override {
        auto frame = camera_->takeFrameForHost();
        if (!frame || frame->size() > capacity) return -1;
        std::memcpy(buffer, frame->data(), frame->size());
        return static_cast<int>(frame->size());
    }
    int query(uint32_t, std::vector<uint8_t>&) override { return -1; }

private:
    std::shared_ptr<camsim::Camera> camera_;
};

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

DeviceRig::DeviceRig(SimLink l, camsim::CameraConfig config, std::string netName) : link(l) {
    Clock::setTimeScaleForTesting(kDeviceTestTimeScale);
    config.link = simLinkOf(link);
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
    case SimLink::Mtp: {
        camera->setLink(camsim::Link::Mtp);
        // A portable device's identifier carries the USB ids of the camera.
        wchar_t path[64];
        std::swprintf(path, 64, L"\\\\?\\usb#vid_3564&pid_%04x#mtp", camsim::usbProductIdOf(productType));
        id.videoDevPath = path;
        id.mode = Device::DevModeMtp;
        break;
    }
    }
    device = std::make_unique<Device>(&id);
    if (link == SimLink::Mtp) d().conn->links().mtp.attach(std::make_shared<CameraMtpEndpoint>(camera));
}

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
                                      const std::function<void(camsim::CameraConfig&)>& edit) {
    camsim::CameraConfig config = camsim::makeCameraConfig(productType, 1);
    if (edit) edit(config);
    auto rig = std::make_unique<DeviceRig>(link, std::move(config));
    if (!rig->openAndStart()) return nullptr;
    if (productType == ZelvixKiteAir &&
        !eventually([&] { return acceptedAt(*rig->camera, kClockWireSet, kClockWireId) == 1; }))
        return nullptr;
    rig->camera->clearRecords();
    return rig;
}

} // namespace korvel::test
