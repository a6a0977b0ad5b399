/*
 * Gives names to task progress values and says where the camera stands after a task stops, and
 * ProgressView renders each report in one of three styles. Json passes every report on as one
 * object. Bar redraws a single line in place and needs finishLine before other text is printed.
 * Lines prints only on a new phase or a new tenth of progress. last_, lastPhase_ and lastLine_
 * hold what was last shown, so repeats are dropped, and negative values (a retry or a failure)
 * never overwrite them.
 */
#include "korvelctl/task_progress.h"

#include <cstdio>

namespace korvelctl {
namespace {

constexpr int kBarWidth = 24;

// Whole minutes and seconds, truncated, e.g. 125.7 gives "2:05".
std::string elapsedText(double seconds) {
    const long total = static_cast<long>(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

// Unknown classes, 0 included, give null, so the JSON report leaves out "error".
const char* errorClassName(int errorClass) {
    switch (errorClass) {
    case 1:
        return "video stream";
    case 2:
        return "package too old";
    case 3:
        return "firmware package";
    default:
        return nullptr;
    }
}

} // namespace

// The flows report 1 once the package checks out, reach 27 (USB) or 36 (MTP) in the upgrade system, move on
// while the main image goes in, reach 90/91 when the camera reboots into it and 99 once it is back.
std::string taskPhase(TaskKind kind, int progress) {
    // The thresholds are checked from high to low, so 95 gives "restarting into the new firmware";
    // -1, 0 and any other negative value fall through to "starting". A log fetch only tells done
    // from under way.
    if (progress == -3) return "failed";
    if (progress == -2) return "retrying: the camera's video stream did not start";
    if (kind == TaskKind::Log) return progress >= 100 ? "done" : "fetching the log archive";
    if (progress >= 100) return "done";
    if (progress >= 99) return "finishing";
    if (progress >= 90) return "restarting into the new firmware";
    if (progress >= 27) return "installing the new firmware";
    if (progress >= 2) return "entering the upgrade system";
    if (progress == 1) return "package checked";
    return "starting";
}

// Uses the same thresholds as taskPhase, e.g. a last value of 50 reports a mid-install camera, and
// -1 or 0 an untouched one.
std::string cameraStateAfter(TaskKind kind, int last) {
    if (kind == TaskKind::Log)
        return last <= 0
                   ? "the camera may be restarting into its upgrade system to pack its logs; it returns "
                     "to its main system when restarted"
                   : "the camera has its logs packed";
    if (last < 2) return "its main system is untouched";
    if (last < 27)
        return "it is on its way into its upgrade system (or renewing it); its main system is untouched, run "
               "the upgrade again";
    if (last < 90)
        return "mid-install: it is in its upgrade system and its main system may be half written; run the "
               "upgrade again to finish it";
    if (last < 100) return "the new firmware is installed; the camera is restarting into it";
    return "the new firmware is installed";
}

ProgressView::ProgressView(Output& out, Style style, TaskKind kind) : out_(out), style_(style), kind_(kind) {}

ProgressView::Style ProgressView::styleFor(const Output& out) {
    if (out.json()) return Style::Json;
    return out.isTerminal() ? Style::Bar : Style::Lines;
}

// Clamped to 0–100, so last_ at -1 draws an empty bar; at 50 it fills 50*24/100 = 12 of the 24
// cells.
std::string ProgressView::barText(double elapsed) const {
    const int shown = last_ < 0 ? 0 : last_ > 100 ? 100 : last_;
    const int filled = shown * kBarWidth / 100;
    char percent[8];
    std::snprintf(percent, sizeof percent, "%3d%%", shown);
    return "[" + std::string(static_cast<size_t>(filled), '#') +
           std::string(static_cast<size_t>(kBarWidth - filled), '-') + "] " + percent + "  " + lastPhase_ +
           "  " + elapsedText(elapsed);
}

void ProgressView::report(int progress, int errorClass, double elapsed) {
    const std::string phase = taskPhase(kind_, progress);
    if (style_ == Style::Json) {
        Json event{{"event", "progress"},
                   {"progress", progress},
                   {"phase", phase},
                   {"elapsed", static_cast<double>(static_cast<long>(elapsed * 100)) / 100}};
        if (const char* name = errorClassName(errorClass)) event["error"] = name;
        out_.streamLine(event, {});
        return;
    }
    // A retried attempt or a failure keeps the bar at its last value; a repeated value changes nothing.
    const bool setback = progress < 0;
    if (!setback && progress == last_ && phase == lastPhase_) return;
    if (!setback) last_ = progress;
    if (style_ == Style::Bar) {
        // A setback ends the bar's line and prints the phase on its own line; the bar comes back
        // at the next non-negative report, and tick draws nothing until then.
        if (setback) {
            finishLine();
            out_.streamLine({}, phase);
            return;
        }
        lastPhase_ = phase;
        out_.redraw(barText(elapsed));
        drawn_ = true;
        return;
    }
    // Lines for a log: one at each new phase and each tenth of the way, not one per percent.
    if (!setback && phase == lastPhase_ && progress / 10 == lastLine_ / 10) return;
    char line[160];
    // A setback line repeats the last value shown, or 0 when none has arrived.
    std::snprintf(line, sizeof line, "%3d%%  %s  (%.1f s)", setback ? (last_ < 0 ? 0 : last_) : progress,
                  phase.c_str(), elapsed);
    if (!setback) {
        lastPhase_ = phase;
        lastLine_ = progress;
    }
    out_.streamLine({}, line);
}

// Sets lastPhase_ to the "starting" phase, so an early report of 0 is dropped as a repeat; Json
// shows nothing here.
void ProgressView::start() {
    if (style_ == Style::Json) return;
    lastPhase_ = taskPhase(kind_, 0);
    if (style_ == Style::Bar) {
        out_.redraw(barText(0));
        drawn_ = true;
    } else {
        out_.streamLine({}, "  0%  " + lastPhase_ + "  (0.0 s)");
        lastLine_ = 0;
    }
}

// Redraws only while a bar is on screen, so the time keeps moving between reports.
void ProgressView::tick(double elapsed) {
    if (style_ == Style::Bar && drawn_) out_.redraw(barText(elapsed));
}

// After this, tick draws nothing until a report draws the bar again.
void ProgressView::finishLine() {
    if (style_ == Style::Bar && drawn_) out_.endRedraw();
    drawn_ = false;
}

} // namespace korvelctl
