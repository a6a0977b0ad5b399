// The events a camera holds for the host's event query, and its answers to that query.
#include "sim/camera.h"

namespace camsim {

void Camera::holdEvent(HeldEvent event) {
    std::lock_guard<std::mutex> lock(mutex_);
    heldEvents_.push_back(std::move(event));
    status_[kStatusEventPendingByte] = 1;
}

size_t Camera::heldEventCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return heldEvents_.size();
}

// Runs with mutex_ held (from the request handling).
Camera::Answer Camera::answerEventQuery() {
    if (heldEvents_.empty()) return Answer{{}, true};
    Answer answer{eventQueryAnswer(heldEvents_.front())};
    heldEvents_.pop_front();
    if (heldEvents_.empty()) status_[kStatusEventPendingByte] = 0;
    return answer;
}

} // namespace camsim
