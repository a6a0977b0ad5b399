#pragma once
// Video capture over V4L2 memory-mapped streaming: frames go to the configured callback on the capture's own
// thread, in delivery order, with the byte count the driver reports.
#include <filesystem>
#include <memory>

#include "korvel/platform/platform.h"

namespace korvel::platform::linux_backend {

std::unique_ptr<VideoCapture> makeV4l2Capture(std::filesystem::path sysRoot, std::filesystem::path devRoot);

} // namespace korvel::platform::linux_backend
