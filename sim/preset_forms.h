#pragma once
// The camera's side of the stored positions (gimbal presets and the boot position): the forms it takes them
// in and answers them with, by link and product, and the other AI and gimbal answer layouts. Written from the
// camera's view: the host's encoders are not used here.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/camera_config.h"

namespace camsim {

// A position as the camera keeps it: pos1..pos5, the framing of the network form, the box of the compact
// form (left, top, right, bottom in hundredths) and the name.
struct StoredPreset {
    int32_t id = 0;
    std::array<float, 5> pos{};
    std::array<float, 3> framing{};
    std::array<int16_t, 4> box{};
    std::string name;
    bool operator==(const StoredPreset&) const = default;
};

// Network: id, a zero byte, pos3 pos2 pos1 pos4 framing pos5 as f32, the Base64 name and its zero.
// Compact: id, pos3 pos2 pos1 pos4 in hundredths (i16), the box (i16), four zero bytes.
// Float: id, pos3 pos2 pos1 pos4 pos5 (f32). MemoryOrder: pos1..pos4 (f32); its answer has four zero bytes
// first.
enum class PresetForm { Network, Compact, Float, MemoryOrder };

constexpr int kMaxPresetId = 254; // 255 is the host's "no such preset"
constexpr size_t kMaxPresetName = 48;

// The form a camera of this product takes presets in on this link (add, update, boot position).
PresetForm presetFormOf(Link link, int productType);
// The form it answers a preset query with.
PresetForm presetQueryFormOf(Link link, int productType);
// The form it answers the boot position with.
PresetForm bootPositionFormOf(Link link, int productType);

// What the host sent, or nothing when the camera refuses it (wrong size, id out of range, a name that is not
// Base64 or too long).
std::optional<StoredPreset> readPreset(PresetForm form, const std::vector<uint8_t>& payload);
std::vector<uint8_t> writePreset(PresetForm form, const StoredPreset& preset);

// A preset name request: the id and the name (Base64 text with its zero on the network link, raw bytes
// elsewhere); nothing when refused.
struct PresetName {
    int32_t id = 0;
    std::string name;
};
std::optional<PresetName> readPresetName(Link link, const std::vector<uint8_t>& payload);
std::vector<uint8_t> writePresetName(Link link, const std::string& name);

// The AI status answer a camera of this product gives by default: tracking on at zoom 1.0.
std::vector<uint8_t> aiStatusAnswerOf(int productType);
// Nine i16 tenths on the USB link, nine f32 elsewhere.
std::vector<uint8_t> gimbalStateAnswer(Link link, const std::array<float, 9>& state);
// The attitude (state values 3, 4, 5) in hundredths as i16: at 6, 8, 10 after three zero values (V3), or
// alone (V2).
std::vector<uint8_t> attitudeAnswer(bool v3, const std::array<float, 9>& state);

} // namespace camsim
