/*
 * Adapts VideoConfig to the platform seam's capture object. setVideoConfig validates the
 * configuration, keeps a copy, and installs a frame lambda that forwards each frame to the
 * caller's callback. One mutex serialises the control calls. activate and start need a successful
 * configuration, so the order is setVideoConfig, activate, start, then stop and deactivate.
 */
#include "korvel/capture/capture_device.h"

#include "korvel/base/wide_text.h"
#include "korvel/log/log.h"

namespace korvel {

uint32_t videoFormatFourcc(int format) {
    switch (format) {
    case kVideoFormatMjpg:
        return 0x47504A4D; // "MJPG"
    default:
        return 0;
    }
}

CaptureDevice::CaptureDevice() : CaptureDevice(platform::platformShared()) {}

CaptureDevice::CaptureDevice(std::shared_ptr<platform::Platform> backend) : backend_(std::move(backend)) {
    // A null backend leaves capture_ null. setVideoConfig then fails and configured_ stays false,
    // while stop and deactivate do nothing.
    if (backend_) capture_ = backend_->createCapture();
}

CaptureDevice::~CaptureDevice() {
    // Frame delivery is stopped before the members, including config_ read by the frame lambda,
    // are destroyed.
    deactivate();
}

bool CaptureDevice::setVideoConfig(const VideoConfig& config) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (capture_) {
        // The old capture is stopped before config_ is replaced, because the frame lambda reads
        // config_ without taking the mutex.
        capture_->stop();
        capture_->deactivate();
    }
    // configured_ is cleared before any check, so a failed reconfiguration leaves activate and
    // start refusing.
    configured_ = false;
    if (!capture_) {
        KLOGE("capture: the platform offers no video capture");
        return false;
    }
    const uint32_t fourcc = videoFormatFourcc(config.format);
    if (fourcc == 0) {
        KLOGE("capture: unknown format code %d", config.format);
        return false;
    }
    if (!config.frameCallback) {
        KLOGE("capture: no frame callback for %s", wideToUtf8(config.devicePath).c_str());
        return false;
    }
    config_ = config;
    platform::CaptureConfig seam;
    seam.deviceName = config.deviceName;
    seam.devicePath = config.devicePath;
    seam.width = config.width;
    seam.height = config.height;
    seam.frameInterval = config.frameInterval;
    seam.fourcc = fourcc;
    // The backend does not report frame times; the callback gets zeros for them.
    seam.onFrame = [this](const uint8_t* data, size_t size) {
        config_.frameCallback(config_, data, size, 0, 0, 0);
    };
    configured_ = capture_->configure(seam);
    return configured_;
}

bool CaptureDevice::activate() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!configured_) {
        KLOGE("capture: activate without a configuration");
        return false;
    }
    // capture_ is non-null here, because configured_ can only become true after setVideoConfig's
    // null check.
    return capture_->activate();
}

bool CaptureDevice::start() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!configured_) {
        KLOGE("capture: start without a configuration");
        return false;
    }
    return capture_->start();
}

void CaptureDevice::stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (capture_) capture_->stop();
}

void CaptureDevice::deactivate() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (capture_) {
        capture_->stop();
        capture_->deactivate();
    }
}

} // namespace korvel
