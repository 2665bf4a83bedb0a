// Reads the game's state back from a picture of its window: where the two
// blocks are and which score is drawn, from the pixels alone.
#pragma once

#include <cstdint>

namespace soak {

struct Block {
    enum State { kWhole, kCovered, kCut } state;  // kCut: part of it lies outside the window
    int x, y;                                      // top-left corner when kWhole
};

struct Screen {
    Block target, trap;
    int score;  // -1 when the number cannot be read
};

// rgba: width x height pixels, top row first.
Screen ReadScreen(const uint8_t *rgba, int width, int height);

// A cursor position that hits a block placed at (x, y).
inline bool InHitWindow(int mx, int my, int x, int y)
{
    return mx >= x - 49 && mx <= x + 49 && my >= y - 49 && my <= y + 49;
}

}  // namespace soak
