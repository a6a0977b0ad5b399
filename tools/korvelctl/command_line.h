#pragma once
// korvelctl from argv to exit status: parse, check the words, start the registry (and the simulated cameras
// when asked), find the camera, run the command.
#include <functional>
#include <memory>
#include <string>

namespace korvelctl {

// Starts `count` simulated cameras before the registry starts; the returned object stops them when it goes.
// Null with `error` set when they cannot be started.
using SimStarter = std::function<std::shared_ptr<void>(int count, std::string& error)>;

int runCommandLine(int argc, const char* const* argv, const SimStarter& startSim);

} // namespace korvelctl
