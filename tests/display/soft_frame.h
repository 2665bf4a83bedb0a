// The game's first frame as rlite's software back-end draws it: the reference
// that the real window and its screenshots are held against.
#pragma once

#include <cstdint>
#include <vector>

#include "game_picture.h"
#include "process.h"
#include "scratch_dir.h"
#include "window.h"
#include "x_server.h"
#include "raylib.h"
#include "soft.h"

inline std::vector<uint8_t> SoftFirstFrame()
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
    std::vector<uint8_t> frame = rl::soft::Front();
    CloseWindow();
    return frame;
}
