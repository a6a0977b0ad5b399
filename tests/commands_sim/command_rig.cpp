#include "command_rig.h"

#include <algorithm>
#include <chrono>

namespace korvel::test {
namespace {

// Library time: with the rig's time scale this is half a second of real time.
constexpr std::chrono::seconds kFrameWait{10};
// The start-up clock setting of product type 3 (camera set 1, id 108 → wire 642).
constexpr int kClockWireId = 642;

} // namespace

std::unique_ptr<DeviceRig> startedRig(SimLink link, int productType) {
    auto rig = std::make_unique<DeviceRig>(link, camsim::makeCameraConfig(productType, 1));
    if (!rig->openAndStart()) return nullptr;
    if (productType == ZelvixKiteAir &&
        !eventually([&] { return acceptedAt(*rig->camera, kCameraWireSet, kClockWireId) == 1; }))
        return nullptr;
    rig->camera->clearRecords();
    return rig;
}

std::optional<Bytes> payloadAt(const camsim::Camera& camera, int wireId) {
    const auto at = [wireId](const camsim::ReceivedFrame& f) {
        return f.accepted && f.wireSet == kCameraWireSet && f.wireId == wireId;
    };
    if (!camera.waitForFrame(at, kFrameWait)) return std::nullopt;
    const auto frames = camera.received();
    return std::find_if(frames.begin(), frames.end(), at)->payload;
}

std::vector<std::array<uint8_t, 60>> statusSelectorWrites(const camsim::Camera& camera) {
    std::vector<std::array<uint8_t, 60>> blocks;
    for (const camsim::XuTransfer& t : camera.xuTransfers()) {
        if (t.set && t.selector == 6) blocks.push_back(t.block);
    }
    return blocks;
}

std::array<uint8_t, 60> xuBlockOf(const Bytes& head) {
    std::array<uint8_t, 60> block{};
    std::copy(head.begin(), head.end(), block.begin());
    return block;
}

} // namespace korvel::test
