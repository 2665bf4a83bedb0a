// The software back-end: a framebuffer in memory, events from a test's hook,
// and a fake clock that sleeping moves on. No display is needed.
#include <cstdio>
#include <cstring>

#include "log.h"
#include "soft_raster.h"
#include "soft.h"

namespace {

struct Soft {
    int width = 0, height = 0;
    int64_t now = 1000000000;
    int64_t readbackCost = 0;
    int pixelReads = 0;
    bool failNextInit = false;
    std::function<void(int)> hook;
    std::vector<uint8_t> back, front;
    rl::Batch lastDrawn, lastPresented;
    std::vector<int64_t> swapTimes, frameTimes;
};

// What the back buffer holds after a swap: undefined, so a read back that
// skipped drawing shows.
constexpr uint8_t kUndefined = 0x5a;

Soft state;

void RunHook()
{
    if (state.hook) state.hook(static_cast<int>(state.frameTimes.size()));
}

}  // namespace

namespace rl {

bool PlatformInit(int width, int height, const char *)
{
    if (state.failNextInit) {
        state.failNextInit = false;
        Log(LOG_WARNING, "SOFT: Failed to initialize Window");
        return false;
    }
    state.width = width;
    state.height = height;
    state.back.assign(static_cast<size_t>(width) * height * 4, 0);
    state.front = state.back;
    state.swapTimes.clear();
    state.frameTimes.clear();
    state.pixelReads = 0;
    state.lastDrawn = state.lastPresented = Batch{};
    return true;
}

void PlatformClose()
{
    state.width = state.height = 0;
}

void PlatformPollEvents()
{
    state.frameTimes.push_back(state.now);  // the core polls once a frame
    RunHook();
}

void PlatformWaitEvents() { RunHook(); }

void PlatformDraw(const Batch &batch)
{
    state.lastDrawn = batch;
    RasterBatch(batch, state.back.data(), state.width, state.height);
}

bool PlatformRowsBottomUp() { return false; }

void PlatformReadPixels(uint8_t *rgba)
{
    std::copy(state.back.begin(), state.back.end(), rgba);
    ++state.pixelReads;
    state.now += state.readbackCost;
}

void PlatformSwap()
{
    // Every draw repaints the whole back buffer, so the buffers can trade places.
    std::swap(state.front, state.back);
    memset(state.back.data(), kUndefined, state.back.size());
    state.lastPresented = state.lastDrawn;
    state.swapTimes.push_back(state.now);
}

int64_t PlatformNow() { return state.now; }

void PlatformSleepUntil(int64_t when)
{
    if (when > state.now) state.now = when;
}

}  // namespace rl

namespace rl::soft {

void SetEventHook(std::function<void(int)> hook) { ::state.hook = std::move(hook); }
int64_t Now() { return ::state.now; }
void Advance(int64_t ns) { ::state.now += ns; }
void SetReadbackCost(int64_t ns) { ::state.readbackCost = ns; }
void FailNextInit() { ::state.failNextInit = true; }
int FramesPresented() { return static_cast<int>(::state.swapTimes.size()); }
int PixelReads() { return ::state.pixelReads; }
const std::vector<uint8_t> &Front() { return ::state.front; }
const Batch &LastBatch() { return ::state.lastPresented; }
const std::vector<int64_t> &SwapTimes() { return ::state.swapTimes; }
const std::vector<int64_t> &FrameTimes() { return ::state.frameTimes; }

}  // namespace rl::soft
