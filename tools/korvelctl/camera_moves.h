#pragma once
// The gimbal and its presets: `preset SN list|add|recall|delete` and `gimbal SN move|angle|stop|reset`.
#include <optional>
#include <string>
#include <vector>

#include "korvelctl/camera_action.h"

namespace korvelctl {

std::optional<CameraAction> preparePreset(const std::string& action, const std::vector<std::string>& args,
                                          std::string& error);
std::optional<CameraAction> prepareGimbal(const std::string& action, const std::vector<std::string>& args,
                                          std::string& error);

} // namespace korvelctl
