#pragma once
// Video capture from a simulated camera: frames the test queued on the camera arrive on the capture's own
// thread, in order and with their exact sizes.
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "korvel/platform/platform.h"

namespace camsim {

class Camera;

class SimCapture : public korvel::platform::VideoCapture {
public:
    using Lookup = std::function<std::shared_ptr<Camera>(const std::wstring& devicePath)>;
    explicit SimCapture(Lookup lookup);
    ~SimCapture() override;

    bool configure(const korvel::platform::CaptureConfig& config) override;
    bool activate() override;
    bool start() override;
    void stop() override;
    void deactivate() override;

private:
    void run();
    Lookup lookup_;
    korvel::platform::CaptureConfig config_;
    std::shared_ptr<Camera> camera_;
    bool active_ = false;
    std::atomic<bool> running_{false};
    std::thread thread_;
};

} // namespace camsim
