#pragma once
// Runs ferry's real code in this process as the helper program of a simulated camera: its start-up and main
// loop on a thread of their own, its event and streaming threads on a simulated gadget. While it runs, the
// camera's extension-unit transfers and its video frames are ferry's, so the host library drives ferry end to
// end through the simulated platform. ferry's commands go to a recorder that never reaches a shell, and every
// file ferry opens lives under the sandbox directory.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/ferry_sim_gadget.h"
#include "sim/usb_helper.h"

namespace camsim {

class Camera;

struct FerryBridgeOptions {
    // Stands for the camera's root directory; ferry's files and the paths the host names are under it.
    std::string sandbox;
    // A network function beside the video one (usb0 present): ferry answers on interfaces 2 and 3.
    bool networkGadget = false;
    // Extension-unit entity the host addresses (ferry answers 10 and 17).
    uint8_t xuEntity = 10;
    // Opens of the gadget that fail before one succeeds (ferry tries four times).
    int refuseOpens = 0;
};

class FerryGadgetBridge {
public:
    // Starts ferry and attaches it to the camera. Only one can run at a time (ferry's state is per process).
    static std::unique_ptr<FerryGadgetBridge> start(std::shared_ptr<Camera> camera,
                                                    FerryBridgeOptions options);
    // Detaches from the camera, stops the main loop and disables ferry.
    ~FerryGadgetBridge();
    FerryGadgetBridge(const FerryGadgetBridge&) = delete;
    FerryGadgetBridge& operator=(const FerryGadgetBridge&) = delete;

    // Every command ferry asked to run, in order.
    std::vector<std::string> commands() const;
    // The exit status the recorder reports for a command ferry runs with its status written to /log/sysret
    // (default 0); the recorder writes that file into the sandbox as the shell would.
    void setCommandStatus(std::function<int(const std::string&)> status);
    FerrySimGadget& gadget() { return *gadget_; }
    const FerryBridgeOptions& options() const { return options_; }

private:
    class Helper;
    FerryGadgetBridge(std::shared_ptr<Camera> camera, FerryBridgeOptions options);
    static int record(void* context, const char* command);
    int recordCommand(const std::string& command);

    FerryBridgeOptions options_;
    std::weak_ptr<Camera> camera_;
    std::shared_ptr<FerrySimGadget> gadget_;
    std::shared_ptr<Helper> helper_;
    mutable std::mutex mutex_;
    std::vector<std::string> commands_;
    std::function<int(const std::string&)> status_;
    std::atomic<bool> stop_{false};
    std::thread mainLoop_;
};

} // namespace camsim
