#pragma once
// The device's wrapper around the standard video-class controls of an opened USB camera: it holds the four
// control interfaces (the processing-unit and camera-terminal controls and their topology nodes), reads,
// writes and ranges each control, and keeps every range once read in the device's range table.
#include <atomic>
#include <cstdint>
#include <string>

#include "korvel/CommandTypes.h"
#include "korvel/commands/range_table.h"

namespace korvel {

namespace platform {
class UvcDevice;
}

enum class UvcControl {
    Brightness,
    Contrast,
    Hue,
    Saturation,
    Sharpness,
    WhiteBalance,
    BacklightCompensation,
    Gain,
    Pan,  // range only
    Tilt, // range only
    Zoom,
    Exposure,
    Focus,
};

class UvcProtocol {
public:
    UvcProtocol() = default;
    virtual ~UvcProtocol() = default;
    UvcProtocol(const UvcProtocol&) = delete;
    UvcProtocol& operator=(const UvcProtocol&) = delete;

    // Binds to the opened device (null when no capture device is open) and drops every interface held.
    // The name only labels log lines. Cached ranges stay: they belong to the camera, not to the handle.
    void attach(platform::UvcDevice* device, std::string deviceName);
    platform::UvcDevice* device() const { return device_; }
    void releaseInterfaces();
    // Acquires the four interfaces in the order the USB open needs them; a failure is logged and the open
    // goes on, leaving the operations that need that interface to fail.
    void acquireInterfaces();
    bool acquireVideoProcNode();
    bool acquireAmVideoProcAmp();
    bool acquireCameraTerminalNode();
    bool acquireAmCameraControl();

    // 0 or -1. Get reports the auto flag set when the control is in automatic mode; set writes automatic or
    // manual mode by the flag.
    int get(UvcControl control, int32_t& value, bool& autoMode);
    int set(UvcControl control, int32_t value, bool autoMode);
    // Answers from the range table once a read succeeded; a failed read leaves the entry invalid.
    int range(UvcControl control, UvcParamRange& out);

    // Exposure goes through overridable operations so that a camera variant can convert its own unit.
    virtual int exposureGet(int32_t& value, bool& autoMode);
    virtual int exposureSet(int32_t value, bool autoMode);
    virtual int exposureRange(UvcParamRange& out);

    // Node controls.
    int getPowerLineFrequency(int32_t& value);
    int putPowerLineFrequency(int32_t value);
    int getRangePowerLineFrequency(UvcParamRange& out);
    int getRangePanRelative(UvcParamRange& out);
    int getRangeTiltRelative(UvcParamRange& out);
    // Moves pan and tilt together to an absolute position, each clamped to its absolute range.
    int putPanTilt(int32_t pan, int32_t tilt);

    RangeTable& ranges() { return ranges_; }
    const RangeTable& ranges() const { return ranges_; }

    bool hasAmVideoProcAmp() const { return amVideoProcAmp_; }
    bool hasAmCameraControl() const { return amCameraControl_; }
    bool hasVideoProcNode() const { return videoProcNode_; }
    bool hasCameraTerminalNode() const { return cameraTerminalNode_; }

private:
    int getDirect(UvcControl control, int32_t& value, bool& autoMode);
    int setDirect(UvcControl control, int32_t value, bool autoMode);
    int rangeDirect(UvcControl control, UvcParamRange& out);
    template <class Read>
    int cachedRange(RangeKind kind, const char* name, const char* missingInterface, UvcParamRange& out,
                    Read read);

    // The link's in-place reopen re-attaches from the loop thread while application threads use the controls.
    std::atomic<platform::UvcDevice*> device_{nullptr};
    std::string deviceName_; // written only when it changes: a reopen keeps the same device
    std::atomic<bool> amVideoProcAmp_{false};
    std::atomic<bool> amCameraControl_{false};
    std::atomic<bool> videoProcNode_{false};
    std::atomic<bool> cameraTerminalNode_{false};
    RangeTable ranges_;
};

} // namespace korvel
