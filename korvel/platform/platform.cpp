/*
 * Keeps the process-wide backend behind one mutex and creates the Linux backend on first request;
 * replacing it leaves earlier shared-pointer holders with the old backend.
 */
#include "korvel/platform/platform.h"

#include <mutex>

namespace korvel::platform {
namespace {
std::mutex g_mutex;
std::shared_ptr<Platform> g_platform;
} // namespace

std::shared_ptr<Platform> platformShared() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_platform)
        g_platform = makeLinuxPlatform();
    return g_platform;
}

Platform& platform() { return *platformShared(); }

void setPlatform(std::shared_ptr<Platform> backend) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_platform = backend ? std::move(backend) : makeLinuxPlatform();
}

} // namespace korvel::platform
