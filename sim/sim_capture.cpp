/*
 * Feeds frames from a simulated camera to a capture callback. configure finds the camera by device
 * path, and activate refuses when the camera's faults mark video as busy. start launches a thread
 * that waits for frames and passes each one to config_.onFrame until stop clears running_. start
 * fails unless activate succeeded first.
 */
#include "sim/sim_capture.h"

#include "sim/camera.h"

namespace camsim {
namespace {
// How long the frame thread waits for a frame before it checks whether it should stop (library time).
constexpr std::chrono::milliseconds kFrameWait{50};
} // namespace

SimCapture::SimCapture(Lookup lookup) : lookup_(std::move(lookup)) {}

SimCapture::~SimCapture() {
    deactivate();
}

bool SimCapture::configure(const korvel::platform::CaptureConfig& config) {
    // Any running thread is stopped before config_ and camera_ are replaced, so it never reads
    // them mid-change.
    stop();
    config_ = config;
    camera_ = lookup_(config.devicePath);
    return camera_ != nullptr;
}

bool SimCapture::activate() {
    active_ = camera_ != nullptr && !camera_->faults().videoBusy;
    return active_;
}

bool SimCapture::start() {
    if (!active_ || running_) return false;
    running_ = true;
    thread_ = std::thread([this] { run(); });
    camera_->videoStreamStarted();
    return true;
}

void SimCapture::stop() {
    // exchange reports the stream stop only once, even when stop runs again from deactivate or the
    // destructor.
    const bool wasRunning = running_.exchange(false);
    if (thread_.joinable()) thread_.join();
    if (wasRunning) camera_->videoStreamStopped();
}

void SimCapture::deactivate() {
    stop();
    active_ = false;
}

void SimCapture::run() {
    // Each wait is bounded by kFrameWait, so a cleared flag is noticed within about 50 ms.
    while (running_) {
        auto frame = camera_->waitVideoFrame(kFrameWait);
        if (frame && config_.onFrame) config_.onFrame(frame->data(), frame->size());
    }
}

} // namespace camsim
