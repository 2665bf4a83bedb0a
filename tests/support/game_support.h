// Runs the real game on the software back-end: its state, and a driver that
// feeds events between frames and ends the run.
#pragma once

#include <cstdlib>
#include <functional>

#include "game_picture.h"
#include "game_state.h"
#include "platform.h"
#include "soft.h"


namespace play {

// Puts the game state back to how the process starts.
inline void Reset()
{
    movX = movY = score = 0;
    for (char &c : scoreText) c = 0;
    randPosX = 650, randPosY = 300, bRandPosX = 400, bRandPosY = 400;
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
        const int trapX = rand() % 1231, trapY = rand() % 671;
        if (!support::picture::InHitWindow(x, y, trapX, trapY)) {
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
