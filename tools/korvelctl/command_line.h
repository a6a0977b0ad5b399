#pragma once
// korvelctl from argv to exit status: parse, check the words, start the registry (and the simulated cameras
// when asked), find the camera, run the command.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvelctl {

// Starts `usbCount` simulated USB cameras `netCount` simulated network cameras and `mtpCount` simulated
// portable (MTP) cameras before the registry starts, with the process's waits sped up by `timeScale`; the
// returned object stops them when it goes. Null with `error` set when they cannot be started; `netAddresses`
// gets the addresses the network cameras serve on.
using SimStarter =
    std::function<std::shared_ptr<void>(int usbCount, int netCount, int mtpCount, double timeScale,
                                        std::vector<std::string>& netAddresses, std::string& error)>;
// Writes the simulated cameras' firmware package of `version` into a directory; `path` gets its file.
using SimPackageWriter =
    std::function<bool(uint32_t version, const std::string& dir, std::string& path, std::string& error)>;

struct SimHooks {
    SimStarter start;
    SimPackageWriter writePackage;
};

int runCommandLine(int argc, const char* const* argv, const SimHooks& sim);

} // namespace korvelctl
