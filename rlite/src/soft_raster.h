// The software back-end's rasteriser: a batch into an RGBA buffer in memory,
// pixel for pixel as the GL renderer draws it.
#pragma once

#include <cstdint>

#include "platform.h"

namespace rl {

void RasterBatch(const Batch &batch, uint8_t *rgba, int width, int height);

}  // namespace rl
