/*
 * Turns argv into an exit status. A single command, or every line of a `run` script, is parsed and
 * checked into Steps before any registry or camera is touched. Only then does a Session start the
 * simulated cameras (when asked) and the registry, and run each step in order, waiting for that
 * step's camera by serial number. A top-level `controls` or `package` command returns before any
 * Session exists, so it never starts the registry. Script lines inherit the top-level --json,
 * --sim counts and --log-level, and the script stops at the first failing step or after an
 * interrupt.
 */
#include "korvelctl/command_line.h"

#include <cstdio>
#include <optional>
#include <system_error>

#include <korvel/korvel.h>

#include "korvelctl/camera_info.h"
#include "korvelctl/camera_lookup.h"
#include "korvelctl/camera_moves.h"
#include "korvelctl/camera_task.h"
#include "korvelctl/controls.h"
#include "korvelctl/interrupt.h"
#include "korvelctl/invocation.h"
#include "korvelctl/mtp_files.h"
#include "korvelctl/package_file.h"
#include "korvelctl/resource_files.h"
#include "korvelctl/status_watch.h"
#include "korvelctl/value_parse.h"

namespace korvelctl {
namespace {

// How long commands wait for the registry when --wait is not given. Real cameras need a detection pass and
// their start-up exchange (network cameras also an mDNS scan); simulated ones are awaited by count.
constexpr double kListWait = 3.0;
// kFindWait bounds the search for one named camera in Session::run, and kListWait bounds the
// gathering in listCameras. kSimWait replaces both whenever simulated cameras were asked for, and
// an explicit --wait (any value >= 0) overrides all three.
constexpr double kFindWait = 6.0;
constexpr double kSimWait = 15.0;
// What `package make-sim` writes by default: one step above the version the simulated cameras run.
constexpr uint32_t kDefaultSimPackageVersion = 0x01020400;

// Derives the access column from which callbacks a control has: both getter and parser give
// "get/set", only a getter gives "get", otherwise "set". The same rows feed both the JSON result
// and the text table.
ExitCode listControls(Output& out) {
    Json rows = Json::array();
    for (const auto& c : controlTable()) {
        const char* access = c.get && c.parseSet ? "get/set" : c.get ? "get" : "set";
        rows.push_back({{"name", c.name}, {"access", access}, {"values", c.syntax}, {"summary", c.summary}});
    }
    out.result(Json{{"controls", rows}}, formatTable({"CONTROL", "ACCESS", "VALUES", "WHAT"},
                                                     {"name", "access", "values", "summary"}, rows));
    return kExitOk;
}

// The wait is --wait when it was given (>= 0), kSimWait when simulated cameras were asked for, and
// kListWait otherwise; waitForCameras also gets the number of simulated cameras to await.
ExitCode listCameras(Output& out, Devices& devices, const Invocation& inv) {
    const double wait = inv.waitSeconds >= 0       ? inv.waitSeconds
                        : inv.simulatedCount() > 0 ? kSimWait
                                                   : kListWait;
    Json rows = Json::array();
    for (const auto& device : waitForCameras(devices, static_cast<size_t>(inv.simulatedCount()), wait))
        rows.push_back(cameraRow(*device));
    // With no cameras, JSON output still gets an empty "cameras" array; only the text form says
    // "no cameras found".
    out.result(Json{{"cameras", rows}},
               rows.empty() ? "no cameras found"
                            : formatTable({"LINK", "SERIAL", "NAME", "MODEL", "FIRMWARE", "IP"},
                                          {"link", "serial", "name", "model", "firmware", "ip"}, rows));
    return kExitOk;
}

// One record serves both outputs: JSON as it stands, text through formatRecord.
ExitCode showInfo(RunContext& ctx, Device& device) {
    const Json record = cameraRecord(device);
    ctx.out.result(record, formatRecord(record));
    return kExitOk;
}

// The per-camera commands, with their words checked before any waiting.
std::optional<CameraAction> prepareCameraCommand(const Invocation& inv, std::string& error) {
    // Only `info` needs no preparation. Every other command parses its words here, so a bad value
    // fails as a usage error before any camera is awaited. list, controls and package never reach
    // this function because prepareStep filters them out first.
    if (inv.command == "info") return CameraAction(showInfo);
    if (inv.command == "get") return prepareGet(inv.name, error);
    if (inv.command == "set") return prepareSet(inv.name, inv.values, error);
    if (inv.command == "status") return prepareStatus(inv);
    if (inv.command == "preset") return preparePreset(inv.name, inv.values, error);
    if (inv.command == "gimbal") return prepareGimbal(inv.name, inv.values, error);
    if (inv.command == "mtp") return prepareMtp(inv.name, inv.values, error);
    if (inv.command == "upgrade") return prepareUpgrade(inv, error);
    if (inv.command == "log") return prepareLog(inv, error);
    if (inv.command == "resource" || inv.command == "thumbnail") return prepareResource(inv, error);
    error = "unknown command " + inv.command;
    return std::nullopt;
}

// Names the serials the registry holds now, joined by ", ". For example, cameras A and B give
// "(found: A, B)", and an empty registry gives "(no cameras found)".
ExitCode unknownCamera(Output& out, Devices& devices, const std::string& serial) {
    std::string known;
    for (const auto& d : devices.getDevList())
        known += (known.empty() ? "" : ", ") + d->devSn();
    return out.fail(kExitUnknownCamera,
                    "no camera with serial number " + serial +
                        (known.empty() ? " (no cameras found)" : " (found: " + known + ")"));
}

// One command of a session: its words as typed, parsed, with its camera action ready.
struct Step {
    std::string comment; // a "#" line of a script: shown, not run
    std::string line;
    Invocation inv;
    // Set by prepareStep for per-camera commands. It stays empty for list, controls, package and
    // comment lines, which Session::run handles without it.
    std::optional<CameraAction> action;
};

// Checks a parsed command's words; `where` prefixes messages ("line 3: ").
ExitCode prepareStep(Output& out, Step& step, const std::string& where) {
    if (step.inv.command == "list" || step.inv.command == "controls" || step.inv.command == "package")
        return kExitOk;
    std::string error;
    step.action = prepareCameraCommand(step.inv, error);
    return step.action ? kExitOk : out.fail(kExitUsage, where + error);
}

// The steps of a `run` script, every line checked before any camera is touched.
ExitCode readScript(Output& out, const Invocation& top, std::vector<Step>& steps) {
    std::FILE* file = top.script == "-" ? stdin : std::fopen(top.script.c_str(), "r");
    if (!file) return out.fail(kExitUsage, "cannot read " + top.script);
    char buffer[4096];
    int number = 0;
    ExitCode rc = kExitOk;
    // The loop ends at the first bad line, and the caller then returns rc without running any
    // step, so a script with a mistake on its last line runs nothing.
    while (rc == kExitOk && std::fgets(buffer, sizeof buffer, file)) {
        ++number;
        const std::string where = "line " + std::to_string(number) + ": ";
        std::string line = buffer;
        // Strips trailing \n and \r so CRLF line endings never reach splitWords.
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        Step step;
        const size_t first = line.find_first_not_of(" \t");
        // Blank lines are skipped but still counted, so "line N" in messages matches the file.
        if (first == std::string::npos) continue;
        if (line[first] == '#') {
            // A comment step keeps its '#' and has no line or action; runCommandLine only echoes
            // it.
            step.comment = line.substr(first);
            steps.push_back(std::move(step));
            continue;
        }
        std::vector<std::string> words;
        std::string error;
        if (!splitWords(line, words, error)) {
            rc = out.fail(kExitUsage, where + error);
            break;
        }
        // Puts a program name in slot 0 so the same parseInvocation as the real command line reads
        // the words. The pointers point into `words`, which outlives the parse.
        std::vector<const char*> argv{"korvelctl"};
        for (const auto& w : words)
            argv.push_back(w.c_str());
        const ParseOutcome parsed = parseInvocation(static_cast<int>(argv.size()), argv.data(), step.inv);
        if (parsed.kind != ParseOutcome::Run) {
            rc = out.fail(kExitUsage, where + (parsed.kind == ParseOutcome::Help ? "help is not a command"
                                                                                 : parsed.text));
        } else if (step.inv.command == "run") {
            rc = out.fail(kExitUsage, where + "a script cannot run another script");
        } else if (step.inv.simCount || step.inv.simNetCount || step.inv.simMtpCount ||
                   !step.inv.cameraAddresses.empty() || step.inv.json || step.inv.logLevel ||
                   step.inv.simTimeScale != 1.0) {
            rc = out.fail(kExitUsage, where +
                                          "--sim, --sim-net, --sim-mtp, --sim-time-scale, --camera, --json "
                                          "and --log-level go on korvelctl's own command line");
        } else {
            // The echoed text is the line without its leading whitespace. A --wait given on the
            // line wins; otherwise the top's --wait is used, which may itself be negative (unset),
            // leaving the default choice to Session::run.
            step.line = line.substr(first);
            step.inv.json = top.json;
            step.inv.simCount = top.simCount;
            step.inv.simNetCount = top.simNetCount;
            step.inv.simMtpCount = top.simMtpCount;
            step.inv.logLevel = top.logLevel;
            if (step.inv.waitSeconds < 0) step.inv.waitSeconds = top.waitSeconds;
            rc = prepareStep(out, step, where);
            // The step is kept even when prepareStep failed, but rc then ends the loop and the
            // caller discards the steps.
            steps.push_back(std::move(step));
        }
    }
    if (file != stdin) std::fclose(file);
    return rc;
}

// The registry (and the simulated cameras behind it) for the commands of one process.
class Session {
public:
    // log_ lives as long as the session, so library logging at the chosen level covers every step.
    Session(Output& out, const Invocation& top) : out_(out), log_(top.logLevel) {}
    ~Session() {
        // Cameras go before the simulation that serves them.
        if (devices_) devices_->close();
        simulated_.reset();
    }

    // Simulated cameras must exist before Devices::get() creates the registry, as SimStarter
    // requires. Their network addresses come back in `addresses`, and the --camera addresses are
    // appended after them.
    ExitCode start(const Invocation& top, const SimStarter& startSim) {
        std::vector<std::string> addresses;
        if (top.simulatedCount() > 0) {
            std::string error;
            simulated_ =
                startSim(top.simCount, top.simNetCount, top.simMtpCount, top.simTimeScale, addresses, error);
            if (!simulated_) return out_.fail(kExitFailed, "cannot start simulated cameras: " + error);
        }
        // Creating the registry can throw std::system_error; this is reported as a failure, not
        // propagated.
        try {
            devices_ = &Devices::get();
        } catch (const std::system_error& e) {
            return out_.fail(kExitFailed, std::string("cannot start the camera registry: ") + e.what());
        }
        // Real network cameras are found by mDNS; simulated ones are on the simulated USB bus or added by
        // their loopback addresses.
        devices_->setEnableMdnsScan(top.simulatedCount() == 0);
        addresses.insert(addresses.end(), top.cameraAddresses.begin(), top.cameraAddresses.end());
        for (const std::string& address : addresses) {
            // -1 means the text is not an IPv4 address (usage error), and any other non-zero
            // result means nobody answered (timeout). The first bad address stops start(), leaving
            // the others unadded.
            const int rc = devices_->addNetworkCamera(address);
            if (rc == -1) return out_.fail(kExitUsage, "not an IPv4 address: " + address);
            if (rc != 0) return out_.fail(kExitTimedOut, "no camera answered at " + address);
        }
        return kExitOk;
    }

    // Handles script steps too, which is why controls, list and package are dispatched again here;
    // the top-level versions return earlier in runCommandLine.
    ExitCode run(const Step& step) {
        const Invocation& inv = step.inv;
        if (inv.command == "controls") return listControls(out_);
        if (inv.command == "list") return listCameras(out_, *devices_, inv);
        if (inv.command == "package") return runPackageCommand(out_, inv);
        // Per-camera commands use kFindWait, not kListWait, unless --wait or simulation decides.
        const double wait = inv.waitSeconds >= 0       ? inv.waitSeconds
                            : inv.simulatedCount() > 0 ? kSimWait
                                                       : kFindWait;
        const auto device = waitForCamera(*devices_, inv.serial, wait);
        if (!device) return unknownCamera(out_, *devices_, inv.serial);
        RunContext ctx{out_, log_, inv};
        // step.action is set here, because prepareStep gave every other command an action or the
        // run stopped before the Session.
        return (*step.action)(ctx, *device);
    }

private:
    Output& out_;
    LibraryLog log_;
    // Type-erased owner returned by the SimStarter. Releasing it stops the simulation, which is
    // why the destructor closes the devices first.
    std::shared_ptr<void> simulated_;
    // Stays null until start() reaches the registry, so the destructor's check covers a failed
    // start.
    Devices* devices_ = nullptr;
};

// `package make-sim DIR [VERSION]`: a package for the simulated cameras, written where the user wants it.
ExitCode makeSimPackage(Output& out, const Invocation& inv, const SimPackageWriter& write) {
    if (inv.values.empty() || inv.values.size() > 2)
        return out.fail(kExitUsage, "package make-sim takes DIR [VERSION]");
    // With one value the default version is used; with two, the second must parse as a version or
    // the command is a usage error.
    const std::optional<uint32_t> version =
        inv.values.size() == 2 ? parseVersion(inv.values[1]) : kDefaultSimPackageVersion;
    if (!version) return out.fail(kExitUsage, "a version is four numbers 0-255 with dots, e.g. 1.2.4.0");
    std::string path;
    std::string error;
    // The writer fills `path` with the file it wrote, which goes to both the JSON and the text
    // result.
    if (!write(*version, inv.values[0], path, error)) return out.fail(kExitFailed, error);
    out.result(Json{{"package", path}, {"version", versionWords(*version)}}, "wrote " + path);
    return kExitOk;
}

} // namespace

int runCommandLine(int argc, const char* const* argv, const SimHooks& sim) {
    const SimStarter& startSim = sim.start;
    Invocation top;
    const ParseOutcome parsed = parseInvocation(argc, argv, top);
    // Help is printed before Output exists, so it is plain text even with --json.
    if (parsed.kind == ParseOutcome::Help) {
        std::fputs(parsed.text.c_str(), stdout);
        return kExitOk;
    }
    Output out(top.json);
    if (parsed.kind == ParseOutcome::Error) return out.fail(kExitUsage, parsed.text + " (try --help)");

    std::vector<Step> steps;
    // A script is read and checked whole; any other command becomes a single step prepared with an
    // empty message prefix.
    if (top.command == "run") {
        if (const ExitCode rc = readScript(out, top, steps); rc != kExitOk) return rc;
    } else {
        steps.push_back(Step{{}, {}, top, {}});
        if (const ExitCode rc = prepareStep(out, steps.back(), ""); rc != kExitOk) return rc;
    }
    // A top-level controls or package command returns here, without an interrupt handler, a
    // Session or a registry.
    if (top.command == "controls") return listControls(out);
    if (top.command == "package" && top.name == "make-sim") return makeSimPackage(out, top, sim.writePackage);
    if (top.command == "package") {
        // A file-only command: no registry, no cameras, but the library's reasons on stderr when asked.
        LibraryLog log(top.logLevel);
        return runPackageCommand(out, top);
    }

    // Installed only for commands that reach the cameras, before any waiting starts.
    installInterruptHandler();
    Session session(out, top);
    if (const ExitCode rc = session.start(top, startSim); rc != kExitOk) return rc;
    // Echo only for scripts in text mode, so JSON output never mixes with echoed lines.
    const bool echo = top.command == "run" && !top.json;
    bool afterCommand = false;
    for (const Step& step : steps) {
        if (!step.comment.empty()) {
            // A blank line separates a comment from the output of the command before it.
            // Consecutive comments stay together, since afterCommand is cleared after each one.
            if (echo) std::printf("%s%s\n", afterCommand ? "\n" : "", step.comment.c_str());
            afterCommand = false;
            continue;
        }
        if (echo) std::printf("$ korvelctl %s\n", step.line.c_str());
        // Flushes stdout so the echoed line comes out before the step runs.
        std::fflush(stdout);
        afterCommand = true;
        if (const ExitCode rc = session.run(step); rc != kExitOk) return rc;
        // An interrupt after a step ends the script with success, and the remaining steps are
        // skipped.
        if (interrupted()) return kExitOk;
    }
    return kExitOk;
}

} // namespace korvelctl
