#pragma once
// One opened USB video camera over V4L2: the vendor extension unit through UVCIOC_CTRL_QUERY, the standard
// controls through V4L2 control ids, the formats through the VIDIOC_ENUM_* calls.
#include <filesystem>
#include <memory>

#include "korvel/platform/linux/sysfs_enum.h"
#include "korvel/platform/platform.h"

namespace korvel::platform::linux_backend {

// Null when the node cannot be opened (the reason is logged).
std::unique_ptr<UvcDevice> openV4l2UvcDevice(const std::filesystem::path& sysRoot,
                                             const std::filesystem::path& devRoot, const VideoNode& node);

} // namespace korvel::platform::linux_backend
