// The boundary between rlite's core and a back-end: what a back-end provides,
// and the Input* calls that are its only way back into the core.
#pragma once

#include <cstdint>
#include <vector>

#include "raylib.h"

namespace rl {

// One quad of the frame's batch. A solid quad has scale 0; a glyph quad
// samples the font atlas at (srcX, srcY) magnified by scale.
struct Quad {
    float x, y, w, h;
    Color color;
    float scale;
    int srcX, srcY;
};

struct Batch {
    Color clear;
    std::vector<Quad> quads;
};

// Back-end.
bool PlatformInit(int width, int height, const char *title);  // logs its own failure
void PlatformClose();
void PlatformPollEvents();
void PlatformWaitEvents();
void PlatformDraw(const Batch &batch);           // into the back buffer
void PlatformReadPixels(uint8_t *raw);            // back buffer, in the back-end's own layout
void PlatformFinishPixels(uint8_t *raw, int width, int height);  // to RGBA, top row first, opaque; any thread
void PlatformSwap();
int64_t PlatformNow();                            // monotonic nanoseconds
void PlatformSleepUntil(int64_t when);            // absolute, monotonic nanoseconds

// Core, called by the back-end while it processes events.
void InputMouseButton(int button, bool down);
void InputCursorPos(double x, double y);
void InputKey(int key, bool down);
void InputCloseRequest();
void InputIconified(bool iconified);

}  // namespace rl
