#pragma once
// korvelctl from argv to exit status: parse, check the words, start the registry (and the simulated cameras
// when asked), find the camera, run the command.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvelctl {

// Starts `usbCount` simulated USB cameras `netCount` simulated network cameras and `mtpCount` simulated
// portable (MTP) cameras before the registry starts; the returned object stops them when it goes. Null with
// `error` set when they cannot be started; `netAddresses` gets the addresses the network cameras serve on.
using SimStarter = std::function<std::shared_ptr<void>(
    int usbCount, int netCount, int mtpCount, std::vector<std::string>& netAddresses, std::string& error)>;

int runCommandLine(int argc, const char* const* argv, const SimStarter& startSim);

} // namespace korvelctl
