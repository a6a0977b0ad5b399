#pragma once
// Log lines held back until the caller knows they are the ones to report: checks that run side by side still
// log in the order a step-by-step check would have.
#include <cstdarg>
#include <string>
#include <utility>
#include <vector>

namespace korvel {

class DeferredLog {
public:
    void add(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // Sends the held lines to the log, in order, and forgets them.
    void flush();

private:
    std::vector<std::pair<int, std::string>> lines_;
};

} // namespace korvel
