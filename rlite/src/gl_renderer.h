// The batch drawn with one trivial shader and read back, shared by the GL
// back-ends: GL 3.3 core or GL ES 3.0 by the header put before the shaders.
#pragma once

#include <cstdint>

#include "platform.h"

namespace rl {

bool GlRendererInit(int width, int height, const char *shaderHeader);  // logs its own failure
void GlRendererClose();
bool GlRendererRestore();                  // built anew in a restored context; logs its own failure
void GlRendererDraw(const Batch &batch);   // clear + solid quads into the bound framebuffer
void GlRendererReadPixels(uint8_t *rgba);  // RGBA, bottom row first (GL's order), alpha as read
void GlRendererFinish();                   // glFinish, for the warm-up

}  // namespace rl
