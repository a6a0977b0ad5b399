#pragma once
// The process-wide log sink. Levels: 100 error, 200 warning, 300 information, 400 debug.
#include <cstdarg>

#include "korvel/Export.h"

// A sink receives the level, the printf-style format, the unformatted argument list of the logging call and
// the user pointer given to dev_set_log_handler. Formatting and filtering are the sink's business.
typedef void (*dev_log_handler)(int level, const char* format, va_list args, void* user);

// Installs a sink; a null sink reinstates the built-in one. The user pointer is stored either way.
KORVEL_EXPORT void dev_set_log_handler(dev_log_handler handler, void* user);
// Reports the current sink and user pointer; either out-pointer may be null.
KORVEL_EXPORT void dev_get_log_handler(dev_log_handler* handler, void** user);
