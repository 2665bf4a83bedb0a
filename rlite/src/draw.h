// The frame's batch: what BeginDrawing..EndDrawing collected.
#pragma once

#include "platform.h"

namespace rl {

void DrawBegin();
const Batch &DrawBatch();

}  // namespace rl
