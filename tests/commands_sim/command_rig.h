#pragma once
// What the camera-operation suites share: a started device on one link and the camera's view of what it sent.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "sim_support/device_rig.h"

namespace korvel::test {

using Bytes = std::vector<uint8_t>;

// Camera commands travel in wire set 2 on the V3 frame.
constexpr int kCameraWireSet = 2;

// The payload of the first frame the camera accepted at (set 2, wireId), waiting for it to arrive.
std::optional<Bytes> payloadAt(const camsim::Camera& camera, int wireId);

// The extension-unit blocks the host wrote to selector 6.
std::vector<std::array<uint8_t, 60>> statusSelectorWrites(const camsim::Camera& camera);

// The block's code, argument count and arguments followed by zeros up to 60 bytes.
std::array<uint8_t, 60> xuBlockOf(const Bytes& head);

} // namespace korvel::test
