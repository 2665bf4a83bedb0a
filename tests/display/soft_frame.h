// The game's first frame as rlite's software back-end draws it: the reference
// that the real window and its screenshots are held against.
#pragma once

#include "game_picture.h"
#include "pixels.h"
#include "raylib.h"
#include "soft.h"

inline support::Image SoftFirstFrame()
{
    using namespace support::picture;
    InitWindow(kWidth, kHeight, kTitle);
    BeginDrawing();
    ClearBackground(Color{245, 245, 245, 255});
    DrawRectangle(650, 300, 50, 50, Color{0, 121, 241, 255});
    DrawRectangle(400, 400, 50, 50, Color{230, 41, 55, 255});
    DrawText("Score =", 540, 50, 40, Color{0, 0, 0, 255});
    DrawText("0", 710, 50, 40, Color{0, 0, 0, 255});
    EndDrawing();
    support::Image frame{kWidth, kHeight, rl::soft::Front()};
    CloseWindow();
    return frame;
}
