// The software back-end's controls, for tests and tools: scripted events,
// a fake clock, and the presented picture.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform.h"

namespace rl::soft {

// Called at every event processing (poll or wait), with the number of frames
// ended so far: one a turn of the loop, presented or not. It reports events
// through the rl::Input* calls.
void SetEventHook(std::function<void(int frames)> hook);

// The fake monotonic clock: sleeping moves it on; Advance adds a stall.
int64_t Now();
void Advance(int64_t ns);
void SetReadbackCost(int64_t ns);  // each read back of the picture takes this long

// Makes the next PlatformInit fail, as a display that cannot be opened would.
void FailNextInit();

int FramesPresented();
int PixelReads();                          // read backs of the picture, for captures
const std::vector<uint8_t> &Front();       // last presented picture, RGBA, top row first
const Batch &LastBatch();                  // the batch of the last presented frame
const std::vector<int64_t> &SwapTimes();   // clock reading at every present
const std::vector<int64_t> &FrameTimes();  // clock reading at every frame's event processing

}  // namespace rl::soft
