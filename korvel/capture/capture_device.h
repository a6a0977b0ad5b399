#pragma once
// The video capture layer: one capture object per task, opened on a camera's video device with a
// configuration, delivering that device's frames to a callback on its own thread, in delivery order and with
// their exact byte counts. It sits on the platform seam's VideoCapture.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "korvel/platform/platform.h"

namespace korvel {

// Format codes of the capture layer.
constexpr int kVideoFormatMjpg = 400;

struct VideoConfig;

// Called on the capture thread for each frame: the configuration, the frame's bytes and byte count, its start
// and end time (100 ns units; 0 when the backend does not report them) and a spare value (always 0).
using FrameCallback = std::function<void(const VideoConfig& config, const uint8_t* data, size_t size,
                                         int64_t startTime, int64_t endTime, int64_t spare)>;

struct VideoConfig {
    std::wstring deviceName;
    std::wstring devicePath;
    FrameCallback frameCallback;
    int32_t width = 1280;
    int32_t height = 720;
    int64_t frameInterval = 333333; // 100 ns units
    int format = kVideoFormatMjpg;
};

// The fourcc of a capture-layer format code; 0 for a code it does not know.
uint32_t videoFormatFourcc(int format);

class CaptureDevice {
public:
    // A capture on the process-wide platform backend.
    CaptureDevice();
    explicit CaptureDevice(std::shared_ptr<platform::Platform> backend);
    // Stops and deactivates whatever runs.
    ~CaptureDevice();
    CaptureDevice(const CaptureDevice&) = delete;
    CaptureDevice& operator=(const CaptureDevice&) = delete;

    // Stops any running capture, then takes the configuration: false when the backend has no capture, the
    // format is unknown, the callback is missing or the device cannot be found.
    bool setVideoConfig(const VideoConfig& config);
    // Opens the configured device; then start delivers frames until stop.
    bool activate();
    bool start();
    // Both are safe when nothing runs. They must not be called from the frame callback.
    void stop();
    void deactivate();

private:
    std::shared_ptr<platform::Platform> backend_;
    std::unique_ptr<platform::VideoCapture> capture_;
    std::mutex mutex_; // serialises the control calls
    // The configuration the callback is handed; replaced only while no frames arrive.
    VideoConfig config_;
    bool configured_ = false;
};

} // namespace korvel
