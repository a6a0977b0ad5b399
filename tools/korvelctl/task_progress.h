#pragma once
// What an upgrade's (or log fetch's) progress numbers mean to a person, and how korvelctl shows them: a bar
// redrawn in place on a terminal, one line per change otherwise, one JSON object per event with --json.
#include <chrono>
#include <string>

#include "korvelctl/output.h"

namespace korvelctl {

enum class TaskKind { Upgrade, Log };

// The phase a progress value stands for ("installing the new firmware"); -2 is a retried attempt, -3 failure.
std::string taskPhase(TaskKind kind, int progress);
// Where the camera stands when the task stops after its last progress value `last` (-1: none arrived yet),
// e.g. "its main system is untouched".
std::string cameraStateAfter(TaskKind kind, int last);

class ProgressView {
public:
    enum class Style { Bar, Lines, Json };
    ProgressView(Output& out, Style style, TaskKind kind);
    // The style for stdout: Json with --json, Bar on a terminal, Lines otherwise.
    static Style styleFor(const Output& out);

    // Shows the task under way before its first report (not in JSON, which carries the library's reports
    // only).
    void start();
    // One progress report (the value and the library's error class) at `elapsed` seconds since the start.
    void report(int progress, int errorClass, double elapsed);
    // Redraws the bar with the time moving on (Bar only).
    void tick(double elapsed);
    // Ends the bar's line, so that other text may follow.
    void finishLine();

private:
    std::string barText(double elapsed) const;

    Output& out_;
    const Style style_;
    const TaskKind kind_;
    int last_ = -1;
    int lastLine_ = -1;
    std::string lastPhase_;
    bool drawn_ = false;
};

} // namespace korvelctl
