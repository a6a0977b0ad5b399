#pragma once
// The camera's AI tracking and gimbal motion: what the host switches and moves (tracking, gestures, target
// selection, zone presets, limited-zone and hand tracking, speed and angle moves, stops, resets) and the
// answers read back from it. The camera takes each setting in its own exact layout and refuses anything else,
// changing nothing.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "sim/camera_config.h"
#include "sim/preset_forms.h"
#include "sim/wire_commands.h"

namespace camsim {

// A yaw and pitch window in degrees.
struct TrackWindow {
    float yawMin = -120.0f;
    float yawMax = 120.0f;
    float pitchMin = -30.0f;
    float pitchMax = 30.0f;
    bool operator==(const TrackWindow&) const = default;
};

// How the host last picked a target.
enum class TargetPick { None, Position, Box, Biggest, Central };

struct AiTrackingState {
    // Tracking and gestures.
    bool enabled = true;
    bool gestureControl = false;
    // Single gestures by their number: target select 0, zoom 1, dynamic zoom 2, mirror 3, record 4.
    std::array<bool, 5> gestures{};
    float gestureZoomFactor = 1.0f;
    bool buttonSwitch = false;
    uint8_t verticalMode = 0;
    uint8_t trackSpeed = 0;
    bool zoneTrackState = false;
    bool autoZoom = false;
    bool yawReversed = false;
    // Target selection.
    bool targetSelected = false;
    TargetPick pick = TargetPick::None;
    std::array<float, 4> pickValues{}; // x, y (position) or the four box values
    int32_t pickArgument = 0;          // the position's third value, or the biggest/central argument
    std::optional<std::array<int32_t, 2>> trackMode; // group, mode
    bool autoGroup = false;
    // Zone presets and the zone tracking's gimbal.
    std::map<int32_t, StoredPreset> zonePresets;
    std::optional<int32_t> zoneTriggered;
    uint8_t zoneTrackGimbal = 0;
    // Limited-zone tracking.
    TrackWindow limited;
    uint8_t limitedAutoSelect = 0;
    uint8_t limitedEnabled = 0;
    std::optional<StoredPreset> limitedInitPos;
    int limitedInitTriggers = 0;
    // Hand tracking.
    uint8_t handMode = 0;
    TrackWindow hand;
    uint8_t handGimbal = 0;
    std::optional<StoredPreset> handInitPos;
    int handInitTriggers = 0;
    // The gimbal: its nine state values (3, 4, 5 the attitude), the speeds it was last given and what it was
    // told to do.
    std::array<float, 9> gimbal{};
    std::array<float, 3> aiSpeed{};         // first, second, third argument
    std::array<int16_t, 3> speed{};         // hundredths: first, second, third argument
    std::array<int16_t, 6> speedPosition{}; // hundredths: arguments 1 to 6
    int stops = 0;
    int positionResets = 0;
    int bootPosTriggers = 0;
    int bootPosResets = 0;
    int connectionResets = 0;
    bool operator==(const AiTrackingState&) const = default;
};

class AiTracking {
public:
    explicit AiTracking(const CameraConfig& cfg);

    // True for the commands this part of the camera handles.
    static bool handles(Command command);
    // True for those that change something (the rest answer a query).
    static bool isSetting(Command command);

    // Applies a setting; false (nothing changed) when the camera refuses it.
    bool apply(Command command, const std::vector<uint8_t>& payload, bool v3);
    // The answer to a query, or nothing when the camera refuses it.
    std::optional<std::vector<uint8_t>> answer(Command command, const std::vector<uint8_t>& payload) const;

    AiTrackingState& state() { return state_; }
    const AiTrackingState& state() const { return state_; }

private:
    bool applyV2Switch(const std::vector<uint8_t>& p);
    bool applyZone(Command command, const std::vector<uint8_t>& p);
    bool applyWindow(Command command, const std::vector<uint8_t>& p);
    bool applyGimbal(Command command, const std::vector<uint8_t>& p, bool v3);
    bool applyTarget(Command command, const std::vector<uint8_t>& p);

    AiTrackingState state_;
};

// Answer layouts (little-endian).
// One i32 id per zone preset, in id order.
std::vector<uint8_t> zonePresetListAnswer(const std::map<int32_t, StoredPreset>& presets);
// f32 window values at 0, 4, 8, 12 (yaw min, yaw max, pitch min, pitch max), the hand mode (i32) at 16, the
// hand tracking's gimbal switch (u8) at 20.
std::vector<uint8_t> handTrackStateAnswer(const TrackWindow& window, uint8_t mode, uint8_t gimbal);

} // namespace camsim
