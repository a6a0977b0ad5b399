// How korvelctl shows an upgrade's progress: the phases its numbers stand for, where an abandoned camera
// stands, and the three ways of printing a report (bar redrawn in place, lines, JSON objects).
#include <cstdio>
#include <gtest/gtest.h>

#include "korvelctl/task_progress.h"
#include "korvelctl/value_parse.h"

using namespace korvelctl;

namespace {

// Everything a view printed for the reports (progress, error class, elapsed seconds).
std::string render(ProgressView::Style style, const std::vector<std::tuple<int, int, double>>& reports) {
    char buffer[4096] = {};
    // Both stream arguments get the same memory stream, so whatever the view writes to either one
    // lands in this one buffer, in order.
    std::FILE* out = fmemopen(buffer, sizeof buffer - 1, "w");
    {
        // The inner scope destroys the view and the output before fclose, so anything they write
        // as they are destroyed still reaches the stream.
        Output output(style == ProgressView::Style::Json, out, out);
        ProgressView view(output, style, TaskKind::Upgrade);
        for (const auto& [progress, error, elapsed] : reports)
            view.report(progress, error, elapsed);
        // After the last report the view is told to finish its line; this is where the bar's
        // closing newline comes from.
        view.finishLine();
    }
    // fclose flushes the stream, so the buffer holds all the text only after this call.
    std::fclose(out);
    return buffer;
}

} // namespace

// The table marks the edges of each range: 2 to 26, 27 to 89 and 90 to 98 each share one phase, 99
// and 100 stand alone, and the negative values -2 and -3 name a retry and a failure.
TEST(TaskProgress, PhasesFollowTheUpgradeFlowsMilestones) {
    const struct {
        int progress;
        const char* phase;
    } cases[] = {{0, "starting"},
                 {1, "package checked"},
                 {2, "entering the upgrade system"},
                 {26, "entering the upgrade system"},
                 {27, "installing the new firmware"},
                 {89, "installing the new firmware"},
                 {90, "restarting into the new firmware"},
                 {98, "restarting into the new firmware"},
                 {99, "finishing"},
                 {100, "done"},
                 {-2, "retrying: the camera's video stream did not start"},
                 {-3, "failed"}};
    for (const auto& c : cases)
        EXPECT_EQ(taskPhase(TaskKind::Upgrade, c.progress), c.phase) << c.progress;
    // A log task has its own wording for work still under way but shares "done" at 100.
    EXPECT_EQ(taskPhase(TaskKind::Log, 0), "fetching the log archive");
    EXPECT_EQ(taskPhase(TaskKind::Log, 100), "done");
}

// The edges match the phase table: -1 and 1 both leave the main system untouched, and the state
// changes at 2, 27, 90 and 100; only a substring of each state is checked.
TEST(TaskProgress, AnAbandonedCamerasStateFollowsTheLastProgress) {
    const struct {
        int last;
        const char* says;
    } cases[] = {{-1, "its main system is untouched"},
                 {1, "its main system is untouched"},
                 {2, "on its way into its upgrade system"},
                 {26, "on its way into its upgrade system"},
                 {27, "mid-install"},
                 {89, "mid-install"},
                 {90, "the new firmware is installed; the camera is restarting into it"},
                 {100, "the new firmware is installed"}};
    for (const auto& c : cases)
        EXPECT_NE(cameraStateAfter(TaskKind::Upgrade, c.last).find(c.says), std::string::npos) << c.last;
}

TEST(TaskProgress, LinesShowEachPhaseAndEachTenthOnce) {
    const std::string text = render(ProgressView::Style::Lines, {{0, 0, 0.0},
                                                                 {1, 0, 0.04},
                                                                 {1, 0, 0.05},
                                                                 {2, 0, 0.2},
                                                                 {5, 0, 0.3},
                                                                 {12, 0, 0.5},
                                                                 {-2, 1, 0.6},
                                                                 {27, 0, 1.25},
                                                                 {28, 0, 1.3},
                                                                 {100, 0, 2.0}});
    // The second report at 1 is dropped as a repeat, and 5 is dropped because it shares 2's phase
    // and tenth. Then 12 enters the next tenth. The retry line shows the last percentage, 12, and
    // not -2. 28 is dropped after 27. Elapsed time has one decimal, so 1.25 prints as 1.2.
    EXPECT_EQ(text, "  0%  starting  (0.0 s)\n"
                    "  1%  package checked  (0.0 s)\n"
                    "  2%  entering the upgrade system  (0.2 s)\n"
                    " 12%  entering the upgrade system  (0.5 s)\n"
                    " 12%  retrying: the camera's video stream did not start  (0.6 s)\n"
                    " 27%  installing the new firmware  (1.2 s)\n"
                    "100%  done  (2.0 s)\n");
}

TEST(TaskProgress, TheBarIsRedrawnInPlaceAndEndsWithANewline) {
    const std::string text = render(ProgressView::Style::Bar, {{0, 0, 0.0}, {50, 0, 61.0}, {50, 0, 62.0}});
    // The bar has 24 cells, and 50% fills 12 of them. 61 s prints as 1:01. The repeat at 62 s
    // draws nothing new. Each draw starts with a carriage return and ends with the ANSI
    // erase-to-end-of-line code.
    EXPECT_EQ(text, "\r[------------------------]   0%  starting  0:00\033[K"
                    "\r[############------------]  50%  installing the new firmware  1:01\033[K\n");
}

TEST(TaskProgress, JsonGivesEveryReportWithItsErrorClass) {
    const std::string text = render(ProgressView::Style::Json, {{1, 0, 0.5}, {1, 0, 0.6}, {-3, 3, 1.234}});
    // JSON prints every report, repeats included. Elapsed time is rounded to two decimals (1.234
    // becomes 1.23). Only the report with error class 3 carries an error key, here "firmware
    // package".
    EXPECT_EQ(text, "{\"event\":\"progress\",\"progress\":1,\"phase\":\"package checked\",\"elapsed\":0.5}\n"
                    "{\"event\":\"progress\",\"progress\":1,\"phase\":\"package checked\",\"elapsed\":0.6}\n"
                    "{\"event\":\"progress\",\"progress\":-3,\"phase\":\"failed\",\"elapsed\":1.23,"
                    "\"error\":\"firmware package\"}\n");
}

TEST(TaskProgress, VersionsAreFourBytesWithDots) {
    EXPECT_EQ(parseVersion("1.2.4.0"), 0x01020400u);
    EXPECT_EQ(parseVersion("255.0.0.255"), 0xFF0000FFu);
    // The rejects are a missing part, an extra part, a part over 255, an empty part, non-digits
    // and a trailing space; versionWords turns a word back into dotted text.
    for (const char* bad : {"", "1.2.4", "1.2.4.0.1", "1.2.256.0", "1..4.0", "a.b.c.d", "1.2.4.0 "})
        EXPECT_FALSE(parseVersion(bad)) << bad;
    EXPECT_EQ(versionWords(0x01020400u), "1.2.4.0");
}
