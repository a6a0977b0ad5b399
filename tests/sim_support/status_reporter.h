#pragma once
// A simulated network camera reports its status once a host talks to it, as a real one does; the registry
// waits for that report before it lists the camera. Runs until destroyed.
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "sim/camera.h"
#include "sim/status_report.h"

namespace korvel::test {

class StatusReporter {
public:
    explicit StatusReporter(std::shared_ptr<camsim::Camera> camera)
        : thread_([this, camera] {
              while (!stop_) {
                  if (camera->hostEndpoint()) camera->sendStatus(camsim::encodeStatusReport({}));
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
          }) {}
    ~StatusReporter() {
        stop_ = true;
        thread_.join();
    }
    StatusReporter(const StatusReporter&) = delete;
    StatusReporter& operator=(const StatusReporter&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace korvel::test
