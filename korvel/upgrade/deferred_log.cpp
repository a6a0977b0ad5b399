#include "korvel/upgrade/deferred_log.h"

#include "korvel/log/log.h"

#include <cstdio>

namespace korvel {

void DeferredLog::add(int level, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    lines_.emplace_back(level, text);
}

void DeferredLog::flush() {
    for (const auto& [level, text] : lines_)
        logPrint(level, "%s", text.c_str());
    lines_.clear();
}

} // namespace korvel
