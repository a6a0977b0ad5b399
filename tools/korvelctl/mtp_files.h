#pragma once
// `mtp ls|get|put|rm|mkdir|mv SN PATH...`: the files of a camera on the MTP link.
#include <optional>
#include <string>
#include <vector>

#include "korvelctl/camera_action.h"

namespace korvelctl {

// The action with its paths checked, or nullopt with `error`.
std::optional<CameraAction> prepareMtp(const std::string& action, const std::vector<std::string>& paths,
                                       std::string& error);

} // namespace korvelctl
