#pragma once
// Installs a log sink that records formatted lines for the lifetime of the object, then restores the previous
// sink. Thread-safe: engine threads log while tests read.
#include <chrono>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "korvel/Log.h"

namespace korvel::test {

struct LogLine {
    int level;
    std::string text;
};

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogLine> lines() const;
    // True when some line equals `text` exactly (any level, or the given level).
    bool contains(const std::string& text, int level = 0) const;
    // Number of lines equal to `text`.
    int count(const std::string& text) const;
    // True when some line contains `fragment`.
    bool containsFragment(const std::string& fragment) const;
    // Waits (real time) until a line equal to `text` appears.
    bool waitFor(const std::string& text, std::chrono::milliseconds timeout) const;
    void clear();
    // Also print every line to stderr (for debugging a test).
    void setEcho(bool echo) { echo_ = echo; }

private:
    static void sink(int level, const char* format, va_list args, void* user);
    mutable std::mutex mutex_;
    std::vector<LogLine> lines_;
    dev_log_handler previousHandler_ = nullptr;
    void* previousUser_ = nullptr;
    bool echo_ = false;
};

} // namespace korvel::test
