#pragma once
// The camera's standard video-class controls: processing-unit and camera-terminal properties by the host's
// property numbers, and the node controls (power-line frequency, relative pan/tilt ranges, and put_PanTilt,
// which moves the gimbal to an absolute position of the camera terminal's pan and tilt ranges). A set outside
// the range, off the step, or asking for an automatic mode the control lacks is refused, as the device would
// refuse it.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "korvel/platform/platform.h"

namespace camsim {

enum class ControlUnit { ProcAmp, CameraControl, Node };

// Properties of the node unit.
constexpr int kNodePowerLineFrequency = 0;
constexpr int kNodePanRelative = 1;
constexpr int kNodeTiltRelative = 2;

struct ControlState {
    korvel::platform::ControlRange range;
    int32_t value = 0;
    int32_t flags = korvel::platform::kControlFlagManual; // the current mode
};

struct PanTiltMove {
    int32_t pan = 0;
    int32_t tilt = 0;
    int32_t flags = 0;
};

class UvcControls {
public:
    UvcControls();

    int get(ControlUnit unit, int property, int32_t& value, int32_t& flags) const;
    int set(ControlUnit unit, int property, int32_t value, int32_t flags);
    int range(ControlUnit unit, int property, korvel::platform::ControlRange& out) const;
    int putPanTilt(int32_t pan, int32_t tilt, int32_t flags);

    // Test set-up: replace or remove a control, or drop a whole interface.
    void configure(ControlUnit unit, int property, const ControlState& state);
    void remove(ControlUnit unit, int property);
    void setInterfaces(bool procAmp, bool cameraControl, bool procNode, bool cameraNode);

    bool hasProcAmp() const;
    bool hasCameraControl() const;
    bool hasProcNode() const;
    bool hasCameraNode() const;
    std::optional<ControlState> state(ControlUnit unit, int property) const;
    std::vector<PanTiltMove> panTiltMoves() const;
    // Where put_PanTilt left the gimbal (the camera terminal's pan and tilt values).
    std::pair<int32_t, int32_t> panTiltPosition() const;

private:
    bool reachable(ControlUnit unit, int property) const;
    mutable std::mutex mutex_;
    std::map<std::pair<ControlUnit, int>, ControlState> controls_;
    std::vector<PanTiltMove> moves_;
    bool procAmp_ = true;
    bool cameraControl_ = true;
    bool procNode_ = true;
    bool cameraNode_ = true;
};

} // namespace camsim
