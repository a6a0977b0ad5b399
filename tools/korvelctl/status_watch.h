#pragma once
// `status SN`: the camera's status block once; with --watch, every status change and event notification as
// it arrives, until --count lines, --duration seconds, Ctrl-C or the camera leaving.
#include "korvelctl/camera_action.h"

namespace korvelctl {

CameraAction prepareStatus(const Invocation& invocation);

} // namespace korvelctl
