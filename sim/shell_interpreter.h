#pragma once
// The camera's shell as camsim plays it: a small interpreter for exactly the command forms the host sends
// during an upgrade, acting on the camera's sandbox directory. Nothing is ever handed to a real shell; any
// other text is refused (status 127) and recorded. "reboot" and starting an uploaded program only raise
// hooks.
#include <functional>
#include <string>
#include <vector>

#include "sim/camera_fs_sandbox.h"

namespace camsim {

class ShellInterpreter {
public:
    explicit ShellInterpreter(CameraFsSandbox& fs) : fs_(fs) {}

    // Runs one command line; the exit status (0 success). Background ("&") commands run at once.
    int run(const std::string& line);

    // Raised by "reboot".
    void setRebootHook(std::function<void()> hook) { onReboot_ = std::move(hook); }
    // Raised when an executable uploaded file is started ("./t"); the camera path of the program. Returns
    // the program's status (the default hook refuses to start anything: 126).
    void setStartProgramHook(std::function<int(const std::string&)> hook) { onStart_ = std::move(hook); }

    // Texts refused as unknown forms.
    const std::vector<std::string>& refused() const { return refused_; }

private:
    int runCommand(const std::string& cmd);
    int echoTo(const std::string& cmd);
    int runScript(const std::string& path, const std::vector<std::string>& args);
    int decompress(const std::string& path);
    int patch(const std::vector<std::string>& args);
    int copyPartition(const std::string& cmd);
    int copyFiles(const std::vector<std::string>& args);
    int refuse(const std::string& text);

    CameraFsSandbox& fs_;
    std::function<void()> onReboot_;
    std::function<int(const std::string&)> onStart_;
    std::vector<std::string> refused_;
};

} // namespace camsim
