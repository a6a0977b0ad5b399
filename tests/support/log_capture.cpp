/*
 * Records every engine log line as a formatted string while the object lives. The constructor
 * saves the previous handler and installs the static sink with this object as its user pointer,
 * and the destructor puts the saved pair back. The sink formats outside the lock and appends under
 * the mutex, and every query method takes the same mutex, so engine threads can log while test
 * code reads.
 */
#include "support/log_capture.h"

#include <algorithm>
#include <cstdio>
#include <thread>

namespace korvel::test {

LogCapture::LogCapture() {
    // The previous handler has to be read before it is replaced, or the destructor would have
    // nothing to restore.
    dev_get_log_handler(&previousHandler_, &previousUser_);
    dev_set_log_handler(&LogCapture::sink, this);
}

LogCapture::~LogCapture() { dev_set_log_handler(previousHandler_, previousUser_); }

void LogCapture::sink(int level, const char* format, va_list args, void* user) {
    auto* self = static_cast<LogCapture*>(user);
    char buffer[4096];
    // vsnprintf cuts off text past the 4095 characters the buffer holds, and a null format records
    // an empty line.
    std::vsnprintf(buffer, sizeof buffer, format ? format : "", args);
    if (self->echo_)
        std::fprintf(stderr, "[%d] %s\n", level, buffer);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->lines_.push_back({level, buffer});
}

std::vector<LogLine> LogCapture::lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

bool LogCapture::contains(const std::string& text, int level) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::any_of(lines_.begin(), lines_.end(),
                       [&](const LogLine& l) { return l.text == text && (level == 0 || l.level == level); });
}

int LogCapture::count(const std::string& text) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(std::count_if(lines_.begin(), lines_.end(), [&](const LogLine& l) { return l.text == text; }));
}

bool LogCapture::containsFragment(const std::string& fragment) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::any_of(lines_.begin(), lines_.end(),
                       [&](const LogLine& l) { return l.text.find(fragment) != std::string::npos; });
}

// contains is called without a level, so a line at any level counts.
bool LogCapture::waitFor(const std::string& text, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (contains(text))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // This last check catches a line that arrived during the final sleep. With a zero timeout the
    // loop never runs and only this check decides.
    return contains(text);
}

void LogCapture::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
}

} // namespace korvel::test
