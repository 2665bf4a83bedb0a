// PNG encoding of a captured picture with libpng.
#pragma once

#include <cstdint>

namespace rl {

class CaptureFile;

// Writes an opaque RGBA picture, top row first, as an 8-bit RGB PNG. Returns
// nullptr when it is written, otherwise the reason.
const char *WritePng(CaptureFile &file, const uint8_t *rgba, int width, int height);

}  // namespace rl
