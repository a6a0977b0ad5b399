/*
 * Routes the library's log through korvelctl. While a LibraryLog lives, each line at or below the
 * chosen level goes to stderr with a short prefix. Warnings and errors (level 200 or below) are
 * also kept, up to 256, for the operation in progress. classifyFailure scans those kept lines for
 * a time-out result or a wrong-link refusal, and the destructor leaves a print-only handler
 * installed for logging that happens after it.
 */
#include "korvelctl/library_log.h"

#include <cstdarg>
#include <cstdio>

#include <korvel/Log.h>

#include "korvelctl/value_parse.h"

namespace korvelctl {
namespace {

constexpr size_t kMaxKeptLines = 256;

// Levels fall into bands of 100: 150 prints as "d-w", and anything above 300 prints as "d-d".
const char* prefixOf(int level) {
    if (level <= 100) return "d-e";
    if (level <= 200) return "d-w";
    if (level <= 300) return "d-i";
    return "d-d";
}

} // namespace

std::optional<int> parseLogLevel(const std::string& text) {
    static const struct {
        const char* name;
        int level;
    } kNames[] = {{"off", 0}, {"error", 100}, {"warning", 200}, {"info", 300}, {"debug", 400}};
    for (const auto& n : kNames)
        if (text == n.name) return n.level;
    // Numbers must be multiples of 100 within 0 to 400: "300" gives 300, and "250" is refused.
    const auto number = parseInt(text, 0, 400);
    if (number && *number % 100 == 0) return number;
    return std::nullopt;
}

ExitCode classifyFailure(const std::vector<std::string>& lines) {
    static const std::string kResult = "ret_val = ";
    for (const auto& line : lines) {
        // 253 is the engine's time-out result; operations log it as it is or as a signed byte (-3).
        const size_t at = line.find(kResult);
        if (at != std::string::npos) {
            const auto result = parseInt(line.substr(at + kResult.size()), -1000000, 1000000);
            if (result == 253 || result == -3) return kExitTimedOut;
        }
        // Extension-unit operations refuse every link but USB with this text.
        if (line.find("not in uvc mode") != std::string::npos) return kExitNotSupported;
    }
    return kExitFailed;
}

LibraryLog::LibraryLog(int printLevel) : printLevel_(printLevel) {
    dev_set_log_handler(&LibraryLog::sink, this);
}

LibraryLog::~LibraryLog() {
    // The registry still logs while it is destroyed at process exit: those lines keep the chosen level.
    static int finalLevel = 0;
    finalLevel = printLevel_;
    dev_set_log_handler(&LibraryLog::printOnly, &finalLevel);
}

void LibraryLog::printOnly(int level, const char* format, va_list args, void* user) {
    if (!format || level > *static_cast<const int*>(user)) return;
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    std::fprintf(stderr, "%s: %s\n", prefixOf(level), text);
}

void LibraryLog::startOperation() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

std::vector<std::string> LibraryLog::operationLines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

void LibraryLog::sink(int level, const char* format, va_list args, void* user) {
    auto* self = static_cast<LibraryLog*>(user);
    if (!self || !format) return;
    const bool print = level <= self->printLevel_;
    // Warnings and errors are kept whatever the print level, so classifyFailure works even with
    // --log-level off.
    const bool keep = level <= 200;
    if (!print && !keep) return;
    char text[1024];
    // Longer lines are cut to 1023 characters.
    std::vsnprintf(text, sizeof text, format, args);
    if (print) std::fprintf(stderr, "%s: %s\n", prefixOf(level), text);
    if (keep) {
        std::lock_guard lock(self->mutex_);
        // Past the cap, later lines are dropped, so the operation's first lines are the ones kept.
        if (self->lines_.size() < kMaxKeptLines) self->lines_.emplace_back(text);
    }
}

} // namespace korvelctl
