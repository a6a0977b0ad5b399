#pragma once
// The single internal logging entry point: every subsystem logs through it.
#include <cstdarg>

namespace korvel {

enum LogLevel : int { kLogError = 100, kLogWarning = 200, kLogInfo = 300, kLogDebug = 400 };

void logPrint(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The built-in sink, exposed for tests and for sinks that want to forward to it.
void builtinLogSink(int level, const char* format, va_list args, void* user);

} // namespace korvel

#define KLOGE(...) ::korvel::logPrint(::korvel::kLogError, __VA_ARGS__)
#define KLOGW(...) ::korvel::logPrint(::korvel::kLogWarning, __VA_ARGS__)
#define KLOGI(...) ::korvel::logPrint(::korvel::kLogInfo, __VA_ARGS__)
#define KLOGD(...) ::korvel::logPrint(::korvel::kLogDebug, __VA_ARGS__)
