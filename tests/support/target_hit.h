// A target hit as a player makes it, judged by what the window shows once
// the game has run past it: the frame of a hit still shows the old score
// (the game writes its text before it judges the click), and about one hit
// in eighty also lands on the trap's new place, which sets the score back to
// 0 and moves the target once more in the next frame.
#pragma once

#include <functional>
#include <string>

#include "pixels.h"
#include "window.h"

namespace support {

// How a test clicks at window pixel (x, y).
using ClickFn = std::function<void(Window &, int x, int y)>;

// From a score of 0 in the game whose first frame was `first`, clicks a
// visible pixel of the target until a hit shows 1, at most three times.
// Empty when one did, else what the window showed instead.
std::string HitTargetForOne(Window &window, const Image &first, const ClickFn &click);

}  // namespace support
