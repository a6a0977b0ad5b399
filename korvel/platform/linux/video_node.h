#pragma once
// Opening V4L2 nodes and asking them what they are: the thin layer of system calls under the backend.
#include <filesystem>
#include <string>

#include "korvel/platform/linux/sysfs_enum.h"

namespace korvel::platform::linux_backend {

// ioctl that retries when a signal interrupts it; returns 0 or the errno value.
int ioctlRetry(int fd, unsigned long request, void* arg);

// Opens a node for reading and writing, non-blocking. Returns the descriptor or -1 with errno set; a refusal
// for lack of permission is logged at `permissionLogLevel` with what grants access.
int openVideoNode(const std::filesystem::path& node, int permissionLogLevel);

// Asks each node (through VIDIOC_QUERYCAP) whether it captures video. Answers are kept per node instance
// (sysfs gives a re-created node a new inode) so that the once-a-second listing does not reopen every
// camera; nodes that cannot be opened are not kept and are asked again next time. A node without its /dev
// file answers false: listing it would only make every open of it fail.
CaptureProbe makeCaptureProbe(std::filesystem::path sysRoot, std::filesystem::path devRoot);

} // namespace korvel::platform::linux_backend
