#pragma once
// The Linux backend with its file-system roots as parameters (tests point them at fixture trees).
#include <filesystem>
#include <memory>

#include "korvel/platform/platform.h"

namespace korvel::platform::linux_backend {

std::shared_ptr<Platform> makeLinuxPlatform(std::filesystem::path sysRoot, std::filesystem::path devRoot);

} // namespace korvel::platform::linux_backend
