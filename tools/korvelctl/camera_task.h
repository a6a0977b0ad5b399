#pragma once
// `upgrade SN FIRMWARE` and `log SN DIR`: a firmware upgrade or a log fetch run by the library's upgrade
// task, with its progress shown as it goes. Ctrl-C asks before abandoning the camera and says where it
// stands.
#include <optional>
#include <string>

#include "korvelctl/camera_action.h"

namespace korvelctl {

std::optional<CameraAction> prepareUpgrade(const Invocation& inv, std::string& error);
std::optional<CameraAction> prepareLog(const Invocation& inv, std::string& error);

} // namespace korvelctl
