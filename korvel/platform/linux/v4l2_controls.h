#pragma once
// The standard camera controls of the seam (property numbers, auto/manual flags, log2-second exposure) on top
// of V4L2 control ids. The device access is an interface so that the mapping can be checked without a camera.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "korvel/platform/platform.h"

namespace korvel::platform::linux_backend {

struct ControlInfo {
    int32_t min = 0;
    int32_t max = 0;
    int32_t step = 0;
    int32_t def = 0;
};

// Control access by V4L2 id. Results are 0 or an errno value; EINVAL from query means "no such control".
class ControlIo {
public:
    virtual ~ControlIo() = default;
    virtual int query(uint32_t id, ControlInfo& info) = 0;
    virtual int get(uint32_t id, int32_t& value) = 0;
    virtual int set(uint32_t id, int32_t value) = 0;
    // Writes the values in one request, so controls that share a device control change together.
    virtual int setTogether(const std::vector<std::pair<uint32_t, int32_t>>& values) = 0;
};

// How a seam control's automatic mode is switched.
enum class AutoKind {
    None,        // manual only
    Boolean,     // a separate on/off control (white balance, focus, hue)
    ExposureMenu // V4L2's exposure-mode menu
};

struct ControlMapping {
    uint32_t valueId = 0;
    uint32_t autoId = 0; // 0 when AutoKind::None
    AutoKind autoKind = AutoKind::None;
    bool log2SecondsUnit = false; // the seam's value is log2 seconds, V4L2's is 100 µs
};

std::optional<ControlMapping> procAmpMapping(int property);
std::optional<ControlMapping> cameraControlMapping(int property);

// The seam result for an errno: kOk, kErrNotConnected when the device went away, else kErrFailed.
int resultFromErrno(int error);

class StandardControls {
public:
    explicit StandardControls(ControlIo& io) : io_(io) {}

    // Missing controls (no mapping or not on the device) give kErrNoInterface.
    int get(const std::optional<ControlMapping>& mapping, int32_t& value, int32_t& flags);
    int set(const std::optional<ControlMapping>& mapping, int32_t value, int32_t flags);
    int range(const std::optional<ControlMapping>& mapping, ControlRange& range);
    bool exists(uint32_t id);

    int powerLineFrequencyGet(int32_t& value);
    int powerLineFrequencySet(int32_t value);
    int powerLineFrequencyRange(ControlRange& range);
    int panRelativeRange(ControlRange& range);
    int tiltRelativeRange(ControlRange& range);
    int putPanTilt(int32_t pan, int32_t tilt);

private:
    int presence(uint32_t id, ControlInfo& info);
    int readAuto(const ControlMapping& mapping, bool& isAuto);
    int writeAuto(const ControlMapping& mapping, bool on);
    int plainRange(uint32_t id, ControlRange& range);
    int firstPlainRange(std::initializer_list<uint32_t> ids, ControlRange& range);

    ControlIo& io_;
};

} // namespace korvel::platform::linux_backend
