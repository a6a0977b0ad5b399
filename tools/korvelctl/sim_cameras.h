#pragma once
// --sim: simulated cameras on the simulated USB bus, installed as the process's platform before the registry
// starts. --sim-net: simulated network cameras, each serving real UDP on its own loopback address and
// answering direct discovery queries there, added to the registry by address. While they run, each camera
// lives a little: its status switches change, it warns, it reports events, so that `status --watch` has
// something to show.
#include <memory>
#include <string>
#include <vector>

namespace korvelctl {

// Null with `error` set when they cannot be started; `netAddresses` gets the network cameras' addresses.
// The USB cameras run their firmware's upgrade system: a whole upgrade works against them. `timeScale` (0, 1]
// speeds up every wait of the process's library and cameras (1: real time).
std::shared_ptr<void> startSimulatedCameras(int usbCount, int netCount, int mtpCount, double timeScale,
                                            std::vector<std::string>& netAddresses, std::string& error);
// Writes the simulated cameras' package of `version` into `dir` under its proper name (`path`).
bool writeSimFirmwarePackage(uint32_t version, const std::string& dir, std::string& path, std::string& error);

} // namespace korvelctl
