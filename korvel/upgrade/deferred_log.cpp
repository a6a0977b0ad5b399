/*
 * Each add formats its line at once and keeps it with its level; flush prints the held lines in
 * order.
 */
#include "korvel/upgrade/deferred_log.h"

#include "korvel/log/log.h"

#include <cstdio>

namespace korvel {

void DeferredLog::add(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    // A copy of the arguments is kept because a va_list is used up by the measuring call; a
    // negative length stores an empty line.
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    lines_.emplace_back(level, std::move(text));
}

void DeferredLog::flush() {
    for (const auto& [level, text] : lines_)
        logPrint(level, "%s", text.c_str());
    lines_.clear();
}

} // namespace korvel
