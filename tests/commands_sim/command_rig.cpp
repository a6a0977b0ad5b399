/*
 * Helpers that read back from camsim what the device sent: the payload of a camera command in wire
 * set 2, and the extension-unit blocks written to selector 6.
 */
#include "command_rig.h"

#include <algorithm>
#include <chrono>

namespace korvel::test {
namespace {

// Library time: with the rig's time scale this is half a second of real time.
constexpr std::chrono::seconds kFrameWait{10};

} // namespace

std::optional<Bytes> payloadAt(const camsim::Camera& camera, int wireId) {
    const auto at = [wireId](const camsim::ReceivedFrame& f) {
        return f.accepted && f.wireSet == kCameraWireSet && f.wireId == wireId;
    };
    // Returns nullopt if no matching frame arrives within kFrameWait; otherwise the snapshot taken
    // next is searched again for the first match.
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
