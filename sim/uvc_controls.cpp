/*
 * Keeps the simulated camera's video-class controls in one map keyed by (unit, property), which
 * the constructor fills with default ranges, values and modes. The map answers get, set, range and
 * the absolute pan/tilt move. Every public method locks one mutex_, and reachable() is only called
 * with that lock held. Four interface switches decide whether a unit answers at all. A
 * switched-off interface and a removed control both give kErrNoInterface, while a refused mode or
 * value gives kErrFailed.
 */
#include "sim/uvc_controls.h"

namespace camsim {
namespace {

using korvel::platform::ControlRange;
using korvel::platform::kControlFlagAuto;
using korvel::platform::kControlFlagManual;
using korvel::platform::kErrFailed;
using korvel::platform::kErrNoInterface;
using korvel::platform::kOk;

// These range flags list the modes a control may be put in: kManual for a control with only a
// manual mode, and kBoth for one that also has an automatic mode.
constexpr int32_t kManual = kControlFlagManual;
constexpr int32_t kBoth = kControlFlagAuto | kControlFlagManual;

// The control starts in manual mode at its default value. For example, manual(0, 100, 1, 50) takes
// 0 to 100 and starts at 50.
ControlState manual(int32_t min, int32_t max, int32_t step, int32_t def) {
    return ControlState{ControlRange{min, max, step, def, kManual}, def, kManual};
}
// The control starts in automatic mode, but its stored value still starts at the default.
ControlState automatic(int32_t min, int32_t max, int32_t step, int32_t def) {
    return ControlState{ControlRange{min, max, step, def, kBoth}, def, kControlFlagAuto};
}

// A step of zero or less skips the step test. For white balance (2800 to 6500, step 100), 5000
// gives (5000 - 2800) % 100 == 0 and is taken, while 5050 leaves 50 and is refused.
bool inRange(const ControlRange& r, int32_t value) {
    return value >= r.min && value <= r.max && (r.step <= 0 || (value - r.min) % r.step == 0);
}

} // namespace

UvcControls::UvcControls() {
    using namespace korvel::platform;
    const std::pair<int, ControlState> procAmp[] = {
        {kProcAmpBrightness, manual(0, 100, 1, 50)},
        {kProcAmpContrast, manual(0, 100, 1, 50)},
        {kProcAmpHue, manual(0, 100, 1, 50)},
        {kProcAmpSaturation, manual(0, 100, 1, 50)},
        {kProcAmpSharpness, manual(0, 100, 1, 50)},
        {kProcAmpGamma, manual(100, 500, 1, 300)},
        {kProcAmpWhiteBalance, automatic(2800, 6500, 100, 5000)},
        // The video class gives backlight compensation no automatic mode.
        {kProcAmpBacklightCompensation, manual(0, 2, 1, 1)},
        {kProcAmpGain, manual(0, 100, 1, 0)},
    };
    for (const auto& [property, state] : procAmp)
        controls_[{ControlUnit::ProcAmp, property}] = state;
    const std::pair<int, ControlState> camera[] = {
        {kCamCtrlPan, manual(-170, 170, 1, 0)},    {kCamCtrlTilt, manual(-30, 90, 1, 0)},
        {kCamCtrlZoom, manual(100, 400, 1, 100)},  {kCamCtrlExposure, automatic(-13, -1, 1, -6)},
        {kCamCtrlFocus, automatic(0, 100, 1, 50)},
    };
    for (const auto& [property, state] : camera)
        controls_[{ControlUnit::CameraControl, property}] = state;
    // Power-line frequency is gated by procNode_, and the two relative controls are gated by
    // cameraNode_ (see reachable).
    controls_[{ControlUnit::Node, kNodePowerLineFrequency}] = manual(0, 2, 1, 1);
    controls_[{ControlUnit::Node, kNodePanRelative}] = manual(-10, 10, 1, 0);
    controls_[{ControlUnit::Node, kNodeTiltRelative}] = manual(-10, 10, 1, 0);
}

bool UvcControls::reachable(ControlUnit unit, int property) const {
    switch (unit) {
    case ControlUnit::ProcAmp:
        return procAmp_;
    case ControlUnit::CameraControl:
        return cameraControl_;
    case ControlUnit::Node:
        // Every node property other than power-line frequency falls to cameraNode_. The final
        // return covers a unit value outside the three named ones.
        return property == kNodePowerLineFrequency ? procNode_ : cameraNode_;
    }
    return false;
}

int UvcControls::get(ControlUnit unit, int property, int32_t& value, int32_t& flags) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = controls_.find({unit, property});
    // On failure, value and flags are left as the caller passed them.
    if (!reachable(unit, property) || it == controls_.end()) return kErrNoInterface;
    value = it->second.value;
    flags = it->second.flags;
    return kOk;
}

int UvcControls::set(ControlUnit unit, int property, int32_t value, int32_t flags) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = controls_.find({unit, property});
    if (!reachable(unit, property) || it == controls_.end()) return kErrNoInterface;
    ControlState& c = it->second;
    // Exactly one mode must be asked for, so a combined flag such as kBoth is refused. Then the
    // range's flags must share a bit with the asked mode.
    if (flags != kControlFlagAuto && flags != kControlFlagManual) return kErrFailed;
    if (!(c.range.flags & flags)) return kErrFailed;
    // Switching to automatic leaves the value to the camera; a manual value must be one the control takes.
    if (flags == kControlFlagManual && !inRange(c.range, value)) return kErrFailed;
    // Switching to automatic keeps the last value. White balance set manually to 4000 and then to
    // automatic still reads 4000.
    if (flags == kControlFlagManual) c.value = value;
    c.flags = flags;
    return kOk;
}

int UvcControls::range(ControlUnit unit, int property, ControlRange& out) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = controls_.find({unit, property});
    if (!reachable(unit, property) || it == controls_.end()) return kErrNoInterface;
    out = it->second.range;
    return kOk;
}

// Gated only by the camera node switch, not the camera-terminal one, though it writes the camera
// terminal's pan and tilt.
int UvcControls::putPanTilt(int32_t pan, int32_t tilt, int32_t flags) {
    std::lock_guard<std::mutex> lock(mutex_);
    // An absolute move: the gimbal goes to a position of the camera terminal's pan and tilt ranges.
    const auto panIt = controls_.find({ControlUnit::CameraControl, korvel::platform::kCamCtrlPan});
    const auto tiltIt = controls_.find({ControlUnit::CameraControl, korvel::platform::kCamCtrlTilt});
    if (!cameraNode_ || panIt == controls_.end() || tiltIt == controls_.end()) return kErrNoInterface;
    if (flags != kControlFlagManual) return kErrFailed;
    // Both values are checked before either is written. Pan 0 with tilt 100 (tilt takes -30 to 90)
    // fails, leaves pan as it was and logs no move.
    if (!inRange(panIt->second.range, pan) || !inRange(tiltIt->second.range, tilt)) return kErrFailed;
    panIt->second.value = pan;
    tiltIt->second.value = tilt;
    moves_.push_back(PanTiltMove{pan, tilt, flags});
    return kOk;
}

// This ignores the interface switches, and a removed pan or tilt control reads as 0.
std::pair<int32_t, int32_t> UvcControls::panTiltPosition() const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto panIt = controls_.find({ControlUnit::CameraControl, korvel::platform::kCamCtrlPan});
    const auto tiltIt = controls_.find({ControlUnit::CameraControl, korvel::platform::kCamCtrlTilt});
    return {panIt == controls_.end() ? 0 : panIt->second.value,
            tiltIt == controls_.end() ? 0 : tiltIt->second.value};
}

// Inserts or replaces the whole state, range included, without checking that the value fits the
// range.
void UvcControls::configure(ControlUnit unit, int property, const ControlState& state) {
    std::lock_guard<std::mutex> lock(mutex_);
    controls_[{unit, property}] = state;
}

// Afterwards get, set and range answer kErrNoInterface for this control, and putPanTilt does too
// if it was pan or tilt.
void UvcControls::remove(ControlUnit unit, int property) {
    std::lock_guard<std::mutex> lock(mutex_);
    controls_.erase({unit, property});
}

void UvcControls::setInterfaces(bool procAmp, bool cameraControl, bool procNode, bool cameraNode) {
    std::lock_guard<std::mutex> lock(mutex_);
    procAmp_ = procAmp;
    cameraControl_ = cameraControl;
    procNode_ = procNode;
    cameraNode_ = cameraNode;
}

bool UvcControls::hasProcAmp() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return procAmp_;
}
bool UvcControls::hasCameraControl() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return cameraControl_;
}
bool UvcControls::hasProcNode() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return procNode_;
}
bool UvcControls::hasCameraNode() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return cameraNode_;
}

// This ignores the interface switches, so only a removed control gives nullopt.
std::optional<ControlState> UvcControls::state(ControlUnit unit, int property) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = controls_.find({unit, property});
    if (it == controls_.end()) return std::nullopt;
    return it->second;
}

std::vector<PanTiltMove> UvcControls::panTiltMoves() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return moves_;
}

} // namespace camsim
