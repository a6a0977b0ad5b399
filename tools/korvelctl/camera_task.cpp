/*
 * Runs the two long camera tasks, firmware upgrade and log fetch, through the library's DevUpgrade
 * task. The prepare functions check arguments and return a CameraAction. That action checks the
 * link, makes a WorkDir, then configures and starts the task. The task's progress callback pushes
 * reports into TaskEvents from the library's thread. followTask takes them on the command's
 * thread, drives the progress view and handles Ctrl-C through AbandonQuestion; abandoning ends the
 * process directly. Once the task object is gone, the result becomes an exit code and a record,
 * and an upgrade then waits for the camera to be listed again.
 */
#include "korvelctl/camera_task.h"

#include <poll.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <korvel/korvel.h>

#include "korvelctl/camera_lookup.h"
#include "korvelctl/exit_cleanup.h"
#include "korvelctl/interrupt.h"
#include "korvelctl/invocation.h"
#include "korvelctl/package_file.h"
#include "korvelctl/task_progress.h"

namespace korvelctl {
namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

// One tick bounds each wait for a report and each wait on standard input while the question is
// open.
constexpr auto kTickPeriod = std::chrono::milliseconds(100);
// How long the camera may take to be listed again after a successful upgrade.
constexpr double kReturnWait = 30.0;

// A progress of 100 or -3 is a final report. Only values in 0..100 are kept as the last progress.
struct TaskEvent {
    int progress = 0;
    int errorClass = 0;
};

// Progress reports from the library's worker thread, taken by the command's thread.
class TaskEvents {
public:
    // Called from the library's thread through the progress callback. ended_ is set at the final
    // report, so the command's thread can see the end while the question is open without taking
    // reports off the queue.
    void push(int progress, int errorClass) {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back({progress, errorClass});
        if (progress == 100 || progress == -3) ended_ = true;
        wake_.notify_all();
    }
    bool ended() {
        std::lock_guard<std::mutex> lock(mutex_);
        return ended_;
    }
    // Waits up to `wait` for a report and returns false if none came. A wait of 0 only takes a
    // report already queued.
    bool next(TaskEvent& event, std::chrono::milliseconds wait) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!wake_.wait_for(lock, wait, [this] { return !events_.empty(); })) return false;
        event = events_.front();
        events_.pop_front();
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<TaskEvent> events_;
    bool ended_ = false;
};

// A working directory made for one run (removed when it goes) or the user's own (kept).
class WorkDir {
public:
    // An empty `given` asks for a fresh temporary directory, and mkdtemp fills in the XXXXXX in
    // place. If mkdtemp fails, path stays empty, which both callers treat as failure.
    explicit WorkDir(const std::string& given) : path_(given) {
        if (!path_.empty()) return;
        std::string pattern = (fs::temp_directory_path() / "korvelctl-work-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = made_ = pattern;
    }
    // Only a directory made here is removed; a directory the user gave is never stored in made_.
    ~WorkDir() { removeMade(); }
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;
    const std::string& path() const { return path_; }
    // removeMade can run before destruction, as abandon does. Clearing made_ keeps the destructor
    // from removing it again.
    void removeMade() {
        std::error_code ec;
        if (!made_.empty()) fs::remove_all(made_, ec);
        made_.clear();
    }

private:
    std::string path_;
    std::string made_;
};

// Characters go through unsigned char because std::tolower is undefined for negative values other
// than EOF.
std::string lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The question asked at Ctrl-C, answered on standard input while the task goes on.
class AbandonQuestion {
public:
    enum class Answer { None, Abandon, CarryOn, NoInput };

    explicit AbandonQuestion(const std::string& what) : what_(what) {}
    bool open() const { return open_; }
    void ask() {
        open_ = true;
        // Recording the count lets a later Ctrl-C be told apart from the one that opened the
        // question.
        pressesAtAsk_ = interruptCount();
        answer_.clear();
        std::fprintf(stderr, "\nabandon %s? [y/N] ", what_.c_str());
        std::fflush(stderr);
    }
    // Waits up to one tick for an answer: a second Ctrl-C or "y" abandons, any other line carries on, and
    // closed input leaves nobody to answer. Any answer but None closes the question.
    Answer poll() {
        // A Ctrl-C beyond the one that opened the question, or a termination request, abandons
        // without waiting for a line.
        if (interruptCount() > pressesAtAsk_ || terminationRequested()) return Answer::Abandon;
        pollfd in{STDIN_FILENO, POLLIN, 0};
        // A timeout or a poll error gives None; the loop calls poll again on its next pass.
        if (::poll(&in, 1, static_cast<int>(kTickPeriod.count())) <= 0) return Answer::None;
        char buffer[64];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // End of input (0) or a read error closes the question. The caller then abandons on the
        // next Ctrl-C without asking.
        if (n <= 0) {
            close("\nno answer can be read (standard input is closed); Ctrl-C again abandons");
            return Answer::NoInput;
        }
        // Input may come in pieces and is gathered until a newline; ask clears it. For example,
        // "Y" followed by "es\n" yields "yes" and abandons.
        answer_.append(buffer, static_cast<size_t>(n));
        const size_t end = answer_.find('\n');
        if (end == std::string::npos) return Answer::None;
        std::string word = lower(answer_.substr(0, end));
        // Blanks, tabs and carriage returns are trimmed at both ends, so " Yes\r" counts. An
        // all-blank line trims to empty.
        word.erase(0, word.find_first_not_of(" \t\r"));
        word.erase(word.find_last_not_of(" \t\r") + 1);
        if (word == "y" || word == "yes") return Answer::Abandon;
        // An empty line or any other word keeps the task going.
        close("carrying on");
        return Answer::CarryOn;
    }
    void close(const char* note) {
        open_ = false;
        // Clearing the interrupt count keeps the Ctrl-C that opened the question from reopening it
        // on the next pass.
        clearInterrupts();
        std::fprintf(stderr, "%s\n", note);
        std::fflush(stderr);
    }

private:
    const std::string what_;
    bool open_ = false;
    unsigned pressesAtAsk_ = 0;
    std::string answer_;
};

struct TaskResult {
    // A last of -1 means no report in 0..100 has arrived yet.
    int last = -1;      // the last progress value of 0..100
    int final = 0;      // 100 or -3
    int errorClass = 0; // the library's error class with the final report
    double seconds = 0; // how long the task ran
};

// Runs the started task to its end, showing its progress. Ctrl-C asks before abandoning; abandoning ends
// the process with kExitAbandoned after saying where the camera stands, because the library's task cannot
// be stopped midway and must not be waited for.
TaskResult followTask(RunContext& ctx, TaskKind kind, const std::string& what, TaskEvents& events,
                      WorkDir& work) {
    // A reader of the output that goes away (`| head`) must not end the process mid-task as SIGPIPE would:
    // the camera would be left wherever the task was, without the question. Output is then lost instead.
    std::signal(SIGPIPE, SIG_IGN);
    // The view's style is chosen from the output mode.
    ProgressView view(ctx.out, ProgressView::styleFor(ctx.out), kind);
    AbandonQuestion question(what);
    TaskResult result;
    const auto start = SteadyClock::now();
    view.start();
    // Seconds are counted from when following begins, just after task.start.
    auto elapsed = [&] { return std::chrono::duration<double>(SteadyClock::now() - start).count(); };
    // abandon never returns. std::_Exit skips destructors and atexit handlers, so the task's
    // thread is not waited for.
    auto abandon = [&] {
        // Reports that arrived while the question was up say where the camera stands now.
        for (TaskEvent event; events.next(event, std::chrono::milliseconds(0));)
            if (event.progress >= 0 && event.progress <= 100) result.last = event.progress;
        view.finishLine();
        const std::string state = cameraStateAfter(kind, result.last);
        // The destructor will not run after _Exit, so a working directory made here is removed by
        // hand.
        work.removeMade();
        // In JSON mode the abandonment record goes to standard output. The message goes to
        // standard error in either mode.
        if (ctx.out.json()) {
            Json doc{{"error", what + " abandoned"},           {"exit", static_cast<int>(kExitAbandoned)},
                     {"reason", exitCodeName(kExitAbandoned)}, {"progress", result.last},
                     {"phase", taskPhase(kind, result.last)},  {"camera state", state}};
            std::printf("%s\n", doc.dump(2).c_str());
        }
        // A last of -1 is shown as 0%.
        std::fprintf(stderr, "korvelctl: %s abandoned at %d%% (%s): %s\n", what.c_str(),
                     result.last < 0 ? 0 : result.last, taskPhase(kind, result.last).c_str(), state.c_str());
        std::fflush(stdout);
        std::fflush(stderr);
        // Registered cleanups are run explicitly because _Exit runs no exit handlers.
        runExitCleanups();
        std::_Exit(kExitAbandoned);
    };
    bool nobodyAnswers = false; // standard input closed: the next Ctrl-C abandons without asking
    while (true) {
        // A termination request abandons at once, and so does any Ctrl-C once standard input is
        // known to be closed.
        if (terminationRequested() || (nobodyAnswers && interruptCount() > 0)) abandon();
        // A first Ctrl-C ends the progress line and opens the question.
        if (!question.open() && interruptCount() > 0) {
            view.finishLine();
            question.ask();
        }
        if (question.open()) {
            // The task goes on meanwhile; its reports wait until the question is settled.
            const AbandonQuestion::Answer answer = question.poll();
            if (answer == AbandonQuestion::Answer::Abandon) abandon();
            // Once standard input is found closed, nobodyAnswers stays true for the rest of the
            // task.
            nobodyAnswers = nobodyAnswers || answer == AbandonQuestion::Answer::NoInput;
            // If the task ended while the question was up, the question closes. The final report
            // is still queued, so the next pass handles it.
            if (question.open() && events.ended()) question.close("(it ended meanwhile)");
            continue;
        }
        TaskEvent event;
        // With no report within a tick, the view only updates its clock.
        if (!events.next(event, kTickPeriod)) {
            view.tick(elapsed());
            continue;
        }
        if (event.progress >= 0 && event.progress <= 100) result.last = event.progress;
        view.report(event.progress, event.errorClass, elapsed());
        // The loop ends only here or in abandon, so a returned result always has a final of 100 or
        // -3.
        if (event.progress == 100 || event.progress == -3) {
            result.final = event.progress;
            result.errorClass = event.errorClass;
            break;
        }
    }
    view.finishLine();
    result.seconds = elapsed();
    return result;
}

// The upgrade type the library takes for --type.
std::optional<DevUgType> upgradeTypeOf(const std::string& word) {
    // Any other word, including an empty one, leaves setUpgradeType uncalled and the library's own
    // type in place.
    if (word == "uvc") return DevUgTypeUvc;
    if (word == "mtp") return DevUgTypeMtp;
    if (word == "mixed") return DevUgTypeUvcMtp;
    return std::nullopt;
}

// Upgrades and log fetches drive the camera through its USB or MTP link.
bool linkCarriesTasks(RunContext& ctx, Device& device, const std::string& what, ExitCode& code) {
    // Only a camera on the network link is refused, with kExitNotSupported.
    if (device.devMode() != Device::DevModeNet) return true;
    code = ctx.out.fail(kExitNotSupported, "cannot " + what + ": camera " + device.devSn() +
                                               " is on the network link; this runs over USB or MTP");
    return false;
}

// If the path cannot be made absolute, it is kept as given.
std::string absolute(const std::string& path) {
    std::error_code ec;
    const fs::path made = fs::absolute(path, ec);
    return ec ? path : made.string();
}

// Firmware files go to the work directory, and so do patches unless --patch-dir names another. The
// callback holds events by reference. Both callers declare events before the block that holds the
// task, so the task is destroyed first.
void configure(DevUpgrade& task, const Invocation& inv, const std::string& work, TaskEvents& events) {
    task.setFwDir(work);
    task.setUgPatchDir(inv.patchDir.empty() ? work : absolute(inv.patchDir));
    if (const auto type = upgradeTypeOf(inv.upgradeType)) task.setUpgradeType(*type);
    task.setUgProgressCallback([&events](void*, int progress, DevUgErrType e) { events.push(progress, e); },
                               nullptr);
}

std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

ExitCode upgradeCamera(RunContext& ctx, Device& device, const std::string& firmware) {
    const Invocation& inv = ctx.invocation;
    const std::string sn = device.devSn();
    ExitCode code = kExitOk;
    if (!linkCarriesTasks(ctx, device, "upgrade", code)) return code;
    const std::string from = device.devVersion();
    // An empty version text means the file is not a readable package.
    const std::string to = packageVersionText(firmware);
    if (to.empty())
        return ctx.out.fail(kExitBadFirmware,
                            firmware + " is not a firmware package (see `korvelctl package verify`)");
    // A package of the running version stops with kExitNothingToDo unless --force is given.
    if (to == from && !inv.force)
        return ctx.out.fail(kExitNothingToDo,
                            "nothing to do: " + sn + " already runs " + from + " (--force upgrades anyway)");
    // A user-given working directory is made absolute. Otherwise a temporary one is made and
    // removed at the end.
    WorkDir work(inv.workDir.empty() ? std::string() : absolute(inv.workDir));
    if (work.path().empty()) return ctx.out.fail(kExitFailed, "cannot make a working directory");
    // In JSON mode only the final record is printed.
    if (!ctx.out.json())
        ctx.out.streamLine({}, "upgrading " + sn + " from " + from + " to " + to + " (" +
                                   fs::path(firmware).filename().string() + ")");
    TaskEvents events;
    TaskResult result;
    {
        // The task gets the firmware path made absolute.
        DevUpgrade task(sn, DevUgTaskUpgrade, absolute(firmware));
        configure(task, inv, work.path(), events);
        task.start();
        result = followTask(ctx, TaskKind::Upgrade, "the upgrade of " + sn, events, work);
    } // waits for the task's thread
    // Here final is -3. The error class of that final report picks the message and the exit code.
    if (result.final != 100) {
        const std::string state = cameraStateAfter(TaskKind::Upgrade, result.last);
        // For example, a last of 42 gives " at 42% (<phase>); <state>", and a last of -1 shows as
        // 0%.
        const std::string at = " at " + std::to_string(result.last < 0 ? 0 : result.last) + "% (" +
                               taskPhase(TaskKind::Upgrade, result.last) + "); " + state;
        switch (result.errorClass) {
        case DevUgErrFirmware:
            return ctx.out.fail(kExitBadFirmware, "upgrade of " + sn + " failed: " + firmware +
                                                      " is no usable package for this camera" + at);
        case DevUgErrTooOld:
            return ctx.out.fail(kExitBadFirmware,
                                "upgrade of " + sn + " failed: the package is too old for this camera" + at);
        case DevUgErrStream:
            return ctx.out.fail(kExitFailed,
                                "upgrade of " + sn + " failed: the camera's video stream did not start" + at);
        default:
            return ctx.out.fail(kExitFailed, "upgrade of " + sn + " failed" + at +
                                                 " (--log-level warning shows the library's reasons)");
        }
    }
    // The camera comes back under its serial number running the new firmware.
    const auto back = waitForCamera(Devices::get(), sn, kReturnWait);
    // If the camera is not listed again within 30 s, "firmware" is null and the sentence says it
    // is not back yet. The exit code is still kExitOk.
    const std::string now = back ? back->devVersion() : std::string();
    // "seconds" is truncated to one decimal, while secondsText rounds: 12.37 s is stored as 12.3
    // but printed as "12.4 s".
    Json doc{{"serial", sn},
             {"from", from},
             {"package", to},
             {"firmware", now.empty() ? Json() : Json(now)},
             {"seconds", static_cast<double>(static_cast<long>(result.seconds * 10)) / 10}};
    ctx.out.result(doc, "upgraded " + sn + " in " + secondsText(result.seconds) + "; it now runs " +
                            (now.empty() ? "(not back yet)" : now));
    return kExitOk;
}

// The newest archive of this camera in `dir` written since `since`.
std::string newestArchive(const std::string& dir, const std::string& sn, fs::file_time_type since) {
    // Only names ending in "_<serial>.tar.gz" are considered. An unreadable directory yields an
    // empty result.
    std::string found;
    fs::file_time_type newest = since;
    std::error_code ec;
    const std::string suffix = "_" + sn + ".tar.gz";
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() < suffix.size() ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const auto written = entry.last_write_time(ec);
        // Starting from since keeps older archives out. On equal times, the later entry in
        // iteration order wins.
        if (!ec && written >= newest) {
            newest = written;
            found = entry.path().string();
        }
    }
    return found;
}

ExitCode fetchLog(RunContext& ctx, Device& device, const std::string& dir) {
    const Invocation& inv = ctx.invocation;
    const std::string sn = device.devSn();
    ExitCode code = kExitOk;
    if (!linkCarriesTasks(ctx, device, "fetch the log archive", code)) return code;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return ctx.out.fail(kExitUsage, dir + " is not a directory");
    WorkDir work(inv.workDir.empty() ? std::string() : absolute(inv.workDir));
    if (work.path().empty()) return ctx.out.fail(kExitFailed, "cannot make a working directory");
    // Files written from two seconds before the task starts count as this fetch's archive.
    const auto since = fs::file_time_type::clock::now() - std::chrono::seconds(2);
    TaskEvents events;
    TaskResult result;
    {
        // A log task takes no firmware path.
        DevUpgrade task(sn, DevUgTaskLog, std::string());
        configure(task, inv, work.path(), events);
        // The archive is written to the user's directory, not the working directory.
        task.setLogDir(absolute(dir));
        task.start();
        result = followTask(ctx, TaskKind::Log, "the log fetch from " + sn, events, work);
    }
    if (result.final != 100)
        return ctx.out.fail(kExitFailed, "cannot fetch the log archive of " + sn +
                                             (result.errorClass == DevUgErrStream
                                                  ? ": the camera's video stream did not start"
                                                  : std::string()) +
                                             " (--log-level warning shows the library's reasons)");
    // The library's result does not name the archive, so it is found by name and write time.
    const std::string archive = newestArchive(dir, sn, since);
    if (archive.empty())
        return ctx.out.fail(kExitFailed,
                            "the camera reported its log archive sent, but none arrived in " + dir);
    // If the size cannot be read, it is null in JSON and shown as 0 bytes.
    const auto size = fs::file_size(archive, ec);
    Json doc{{"serial", sn}, {"archive", archive}, {"size", ec ? Json() : Json(size)}};
    ctx.out.result(doc, "fetched " + archive + " (" + std::to_string(ec ? 0 : size) + " bytes)");
    return kExitOk;
}

} // namespace

std::optional<CameraAction> prepareUpgrade(const Invocation& inv, std::string& error) {
    // Exactly one value after the serial is required: the firmware file.
    if (inv.values.size() != 1) {
        error = "upgrade takes SN FIRMWARE";
        return std::nullopt;
    }
    const std::string firmware = inv.values.front();
    std::error_code ec;
    // The file is checked here, before any camera is looked up.
    if (!fs::is_regular_file(firmware, ec)) {
        error = "no firmware file " + firmware;
        return std::nullopt;
    }
    return CameraAction(
        [firmware](RunContext& ctx, Device& device) { return upgradeCamera(ctx, device, firmware); });
}

std::optional<CameraAction> prepareLog(const Invocation& inv, std::string& error) {
    if (inv.values.size() != 1) {
        error = "log takes SN DIR";
        return std::nullopt;
    }
    const std::string dir = inv.values.front();
    // The directory is only checked when the action runs, in fetchLog.
    return CameraAction([dir](RunContext& ctx, Device& device) { return fetchLog(ctx, device, dir); });
}

} // namespace korvelctl
