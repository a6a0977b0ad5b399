#include "korvel/log/log.h"

#include <cstdio>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "korvel/Log.h"

namespace korvel {
namespace {
// Lines are delivered under a shared lock and the sink changes under the exclusive one: once
// dev_set_log_handler returns, no line is still on its way to the old sink (whose owner may free what its
// user pointer names), and a line never meets a new sink with the old pointer. A sink must therefore not
// install a sink itself.
std::shared_mutex g_mutex;
dev_log_handler g_handler = &builtinLogSink;
void* g_user = nullptr;

std::pair<dev_log_handler, void*> currentSink() {
    std::shared_lock lock(g_mutex);
    return {g_handler, g_user};
}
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
    {
        std::shared_lock lock(g_mutex);
        g_handler(level, format, args, g_user);
    }
    va_end(args);
}

} // namespace korvel

void dev_set_log_handler(dev_log_handler handler, void* user) {
    std::unique_lock lock(korvel::g_mutex);
    korvel::g_user = user;
    korvel::g_handler = handler ? handler : &korvel::builtinLogSink;
}

void dev_get_log_handler(dev_log_handler* handler, void** user) {
    const auto [current, currentUser] = korvel::currentSink();
    if (handler) *handler = current;
    if (user) *user = currentUser;
}
