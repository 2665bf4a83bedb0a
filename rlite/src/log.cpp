// The log: one line per message on standard output, with its level's prefix,
// flushed at once. A FATAL message ends the process with status 1; rlite
// itself never logs one: its failures are errors returned to the caller.
#include <cstdio>
#include <cstdlib>

#include "log.h"

namespace {

int minLevel = LOG_INFO;
TraceLogCallback callback = nullptr;

const char *Prefix(int level)
{
    switch (level) {
    case LOG_TRACE: return "TRACE: ";
    case LOG_DEBUG: return "DEBUG: ";
    case LOG_INFO: return "INFO: ";
    case LOG_WARNING: return "WARNING: ";
    case LOG_ERROR: return "ERROR: ";
    case LOG_FATAL: return "FATAL: ";
    default: return "";
    }
}

void Write(int level, const char *fmt, va_list args)
{
    if (level < minLevel) {
        // nothing shown
    } else if (callback) {
        callback(level, fmt, args);
    } else {
        char line[1024];
        vsnprintf(line, sizeof line, fmt, args);
        fprintf(stdout, "%s%s\n", Prefix(level), line);
        fflush(stdout);
    }
    if (level == LOG_FATAL) exit(1);
}

}  // namespace

namespace rl {

void Log(int level, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    Write(level, fmt, args);
    va_end(args);
}

}  // namespace rl

extern "C" {

void TraceLog(int logLevel, const char *text, ...)
{
    va_list args;
    va_start(args, text);
    Write(logLevel, text, args);
    va_end(args);
}

void SetTraceLogLevel(int logLevel) { minLevel = logLevel; }

void SetTraceLogCallback(TraceLogCallback cb) { callback = cb; }

}
