#pragma once
// --sim: simulated cameras on the simulated USB bus, installed as the process's platform before the registry
// starts. While they run, each camera lives a little: its status switches change, it warns, it writes files,
// so that `status --watch` has something to show.
#include <memory>
#include <string>

namespace korvelctl {

std::shared_ptr<void> startSimulatedCameras(int count, std::string& error);

} // namespace korvelctl
