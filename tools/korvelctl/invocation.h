#pragma once
// The command line, parsed: which command, on which camera, with which words, and the global options.
#include <string>
#include <vector>

namespace korvelctl {

struct Invocation {
    std::string command; // list, info, controls, get, set, status, preset, gimbal, run, upgrade, log, ...
    std::string serial;  // the camera's serial number
    std::string name;    // get/set: the control; preset/gimbal/package: the action
    std::vector<std::string>
        values; // set: the value words; preset/gimbal: the action's arguments; package: the file
    bool json = false;
    int simCount = 0;    // --sim [N]: N built-in simulated USB cameras instead of real ones
    int simNetCount = 0; // --sim-net N: N built-in simulated network cameras, added by address
    int simMtpCount = 0; // --sim-mtp N: N built-in simulated cameras plugged in as portable (MTP) devices
    std::vector<std::string> cameraAddresses; // --camera ADDRESS: network cameras added by address
    double waitSeconds = -1;    // how long to wait for cameras to appear; negative: the command's default
    int logLevel = 0;           // library log lines printed to stderr at or below this level; 0 none
    bool watch = false;         // status: keep printing as reports arrive
    double durationSeconds = 0; // status --watch: stop after this long (0: no limit)
    int count = 0;              // status --watch: stop after this many reports (0: no limit)

    double simTimeScale = 1.0; // --sim-time-scale: the simulated cameras' and the library's waits, scaled
    // upgrade, log: how the packages reach the camera ("uvc", "mtp", "mixed"; empty: the library's choice),
    // upgrade even to the version the camera runs, and the working and device-program directories.
    std::string upgradeType;
    bool force = false;
    std::string workDir;
    std::string patchDir;

    int simulatedCount() const { return simCount + simNetCount + simMtpCount; }
    std::string script; // run: the file of commands ("-": standard input)
};

struct ParseOutcome {
    enum Kind { Run, Help, Error } kind = Run;
    std::string text; // Help: what to print on stdout; Error: the message
};

ParseOutcome parseInvocation(int argc, const char* const* argv, Invocation& invocation);

// One line of a `run` script as words: blanks separate, single and double quotes group, a backslash takes the
// next character as it is. False (with `error`) for an unterminated quote.
bool splitWords(const std::string& line, std::vector<std::string>& words, std::string& error);

} // namespace korvelctl
