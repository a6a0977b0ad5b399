#pragma once
// korvelctl's sink for the library's log: prints the lines at or below the chosen level to stderr, and keeps
// the warnings and errors of the operation in progress, whose texts tell a time-out or an operation refused
// on this link apart from other failures.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "korvelctl/exit_codes.h"

namespace korvelctl {

// "off", "error", "warning", "info", "debug" or the numbers 0, 100, 200, 300, 400.
std::optional<int> parseLogLevel(const std::string& text);

// Which exit code a failed operation earns, from the library's lines logged while it ran.
ExitCode classifyFailure(const std::vector<std::string>& lines);

class LibraryLog {
public:
    // Installs the sink for the lifetime of the object; `printLevel` 0 prints nothing.
    explicit LibraryLog(int printLevel);
    ~LibraryLog();
    LibraryLog(const LibraryLog&) = delete;
    LibraryLog& operator=(const LibraryLog&) = delete;

    // Forgets the lines kept so far; call before an operation.
    void startOperation();
    // Warnings and errors logged since startOperation().
    std::vector<std::string> operationLines() const;

private:
    static void sink(int level, const char* format, va_list args, void* user);
    // Prints the line when `level` is at or below the int `user` points to.
    static void printOnly(int level, const char* format, va_list args, void* user);

    const int printLevel_;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

} // namespace korvelctl
