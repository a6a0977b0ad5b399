#include "korvel/log/log.h"

#include <cstdio>

#include "korvel/Log.h"

namespace korvel {
namespace {
// Plain globals, written without a lock: installing a sink is meant to happen once, before any logging.
dev_log_handler g_handler = &builtinLogSink;
void* g_user = nullptr;
} // namespace

void builtinLogSink(int level, const char* format, va_list args, void* /*user*/) {
    const char* prefix = nullptr;
    FILE* stream = stdout;
    switch (level) {
    case kLogError:
        prefix = "d-e: %s\n";
        stream = stderr;
        break;
    case kLogWarning:
        prefix = "d-w: %s\n";
        break;
    case kLogInfo:
        prefix = "d-i: %s\n";
        break;
    case kLogDebug:
        prefix = "d-d: %s\n";
        break;
    default:
        return;
    }
    char buffer[4096];
    std::vsnprintf(buffer, sizeof buffer, format ? format : "", args);
    std::fprintf(stream, prefix, buffer);
    std::fflush(stream);
}

void logPrint(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    g_handler(level, format, args, g_user);
    va_end(args);
}

} // namespace korvel

void dev_set_log_handler(dev_log_handler handler, void* user) {
    korvel::g_user = user;
    korvel::g_handler = handler ? handler : &korvel::builtinLogSink;
}

void dev_get_log_handler(dev_log_handler* handler, void** user) {
    if (handler)
        *handler = korvel::g_handler;
    if (user)
        *user = korvel::g_user;
}
