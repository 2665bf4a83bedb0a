// The judge of the game's rules, one frame at a time: what a frame with a
// press (or none) may do to the blocks and the score. The target is tested
// first; a target hit scores and moves both blocks, and the trap is then
// tested at its new place; a trap hit sets the score to 0 and moves both.
// The fuzz runner knows every place; the soak reads them from the window,
// where the trap may hide the target.
#pragma once

#include <optional>
#include <string>

#include "game_picture.h"

namespace support {
namespace rules {

struct Board {
    int score;
    std::optional<picture::Place> target;  // unknown while the trap hides it
    picture::Place trap;
};

// The game pixel the press was read at (the cursor when the frame began).
struct Press {
    int x, y;
};

// "" when `after` is what one frame with `press` (none: nullopt) can leave
// of `before`, else the rule it broke.
std::string Judge(const Board &before, const std::optional<Press> &press, const Board &after);

}  // namespace rules
}  // namespace support
