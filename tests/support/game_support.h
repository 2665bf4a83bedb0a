// The real game run on the software back-end (link game_soft: the game with
// its main renamed): put back to how the process starts, run for some frames
// with input between them, its first frame (the reference picture that
// windows and captures are held against), and where the blocks stand in a
// frame's batch.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

#include "game_picture.h"
#include "game_state.h"
#include "platform.h"
#include "soft.h"

namespace play {

// Where the game's own globals place the blocks as the process starts, read
// before main and so before any test moves them: Reset takes them from the
// game itself, and the tests can hold them against the picture's facts.
struct Start {
    int targetX, targetY, trapX, trapY;
};
inline const Start kProcessStart{randPosX, randPosY, bRandPosX, bRandPosY};

// Puts the game state back to how the process starts.
inline void Reset()
{
    movX = movY = score = 0;
    for (char &c : scoreText) c = 0;
    randPosX = kProcessStart.targetX, randPosY = kProcessStart.targetY;
    bRandPosX = kProcessStart.trapX, bRandPosY = kProcessStart.trapY;
}

// Runs the game for `frames` frames. `between` is called after every presented
// frame (with the count so far) and may report events, which the next frame sees.
inline int Run(int frames, const std::function<void(int presented)> &between)
{
    rl::soft::SetEventHook([&](int presented) {
        if (between) between(presented);
        if (presented >= frames) rl::InputCloseRequest();
    });
    const int status = vossamir_main();
    rl::soft::SetEventHook(nullptr);
    return status;
}

// The game's first frame from a fresh start; empty if the game did not run.
inline support::Image FirstFrame()
{
    using namespace support::picture;
    Reset();
    support::Image frame;
    if (Run(1, [&](int) { frame = support::Image{kWidth, kHeight, rl::soft::Front()}; }) != 0) frame = {};
    return frame;
}

// The place a hit gives a block, from two draws of rand().
inline support::picture::Place PlaceFrom(int randX, int randY)
{
    return {randX % support::picture::kPlacesX, randY % support::picture::kPlacesY};
}

// Whether a colour the game draws is the picture's colour, opaque.
inline bool Is(Color c, support::Rgb rgb) { return c.r == rgb.r && c.g == rgb.g && c.b == rgb.b && c.a == 255; }

// The quad of the colour in a frame's batch, wherever the batch holds it:
// each block has a colour of its own. Null when there is none.
inline const rl::Quad *FindQuad(const rl::Batch &batch, support::Rgb colour)
{
    for (const rl::Quad &q : batch.quads)
        if (Is(q.color, colour)) return &q;
    return nullptr;
}

// A press and release at (x, y), both before the next frame.
inline void Tap(int x, int y)
{
    rl::InputCursorPos(x, y);
    rl::InputMouseButton(MOUSE_BUTTON_LEFT, true);
    rl::InputMouseButton(MOUSE_BUTTON_LEFT, false);
}

// Seeds the generator so that a target hit at (x, y) does not also land on
// the trap's new place by chance, which would reset the score.
inline void SeedSoTrapMisses(int x, int y)
{
    for (unsigned seed = 1;; ++seed) {
        srand(seed);
        rand(), rand();
        const support::picture::Place trap = PlaceFrom(rand(), rand());
        if (!support::picture::InHitWindow(x, y, trap.x, trap.y)) {
            srand(seed);
            return;
        }
    }
}

inline void Click(int x, int y)
{
    SeedSoTrapMisses(x, y);
    Tap(x, y);
}

}  // namespace play
