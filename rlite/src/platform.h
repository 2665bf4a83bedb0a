// The boundary between rlite's core and a back-end: what a back-end provides,
// and the Input* calls that are its only way back into the core.
#pragma once

#include <cstdint>
#include <vector>

#include "raylib.h"

namespace rl {

// One solid quad of the frame's batch, in window pixels; text comes as runs of ink.
struct Quad {
    float x, y, w, h;
    Color color;
};

struct Batch {
    Color clearColor;
    std::vector<Quad> quads;
};

inline bool operator==(const Color &a, const Color &b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

inline bool operator==(const Quad &a, const Quad &b)
{
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h && a.color == b.color;
}

// Equal batches draw the same picture.
inline bool operator==(const Batch &a, const Batch &b)
{
    return a.clearColor == b.clearColor && a.quads == b.quads;
}

// Back-end.
bool PlatformInit(int width, int height, const char *title);  // logs its own failure
void PlatformClose();
void PlatformPollEvents();
void PlatformWaitEvents();
void PlatformDraw(const Batch &batch);           // into the back buffer
void PlatformReadPixels(uint8_t *rgba);           // the back buffer, rows as below, alpha as read
bool PlatformRowsBottomUp();                      // the order of the rows it reads back
void PlatformSwap();
int64_t PlatformNow();                            // monotonic nanoseconds
void PlatformSleepUntil(int64_t when);            // absolute, monotonic nanoseconds

// Core, called by the back-end while it processes events.
void InputMouseButton(int button, bool down);
void InputCursorPos(double x, double y);
void InputKey(int key, bool down);  // a press of a key already down is a repeat, not a press
// Asks for a screenshot, or a recording's start/stop, taken in order with the
// F12 presses of the same processing: the page's buttons, say.
void InputCapture(bool record);
// The window lost the focus: every key and button held is let go, as if
// released, and no press is latched.
void InputFocusLost();
void InputCloseRequest();
void InputIconified(bool iconified);
// Nothing can be drawn or closed any more: the process ends. `why` is the
// back-end's own words for it, for the log.
[[noreturn]] void InputDisplayLost(const char *why);
void InputContentsLost();  // the window's pixels were damaged: exposed, say, after being covered

}  // namespace rl
