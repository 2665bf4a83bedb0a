// The log's internal entry: the same as TraceLog, for the layer's own messages.
// Never LOG_FATAL: a failure is logged once as an error where it happens and
// returned, so its caller's clean-up runs.
#pragma once

#include "raylib.h"

namespace rl {

void Log(int level, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

}  // namespace rl
