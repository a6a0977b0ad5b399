#pragma once
// `resource get|put SN SLOT mask|loop FILE` and `thumbnail SN SLOT FILE`: the camera's four resource slots
// (a mask image or a loop video each) moved to and from local files over the USB link.
#include <optional>
#include <string>

#include "korvelctl/camera_action.h"

namespace korvelctl {

std::optional<CameraAction> prepareResource(const Invocation& inv, std::string& error);

} // namespace korvelctl
