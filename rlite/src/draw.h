// The frame's batch: what BeginDrawing..EndDrawing collected.
#pragma once

#include "platform.h"

namespace rl {

void ResetBatch();
const Batch &CurrentBatch();

}  // namespace rl
