// The log's internal entry: the same as TraceLog, for the layer's own messages.
#pragma once

#include "raylib.h"

namespace rl {

void Log(int level, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

}  // namespace rl
