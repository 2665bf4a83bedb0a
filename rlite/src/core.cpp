// rlite's core: window lifecycle, frame pacing, input state and its edges,
// the exit key, and the captures: F12 / Left Control + F12 and the requests beside them.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "capture.h"
#include "draw.h"
#include "log.h"
#include "platform.h"
#include "posix.h"

namespace {

constexpr int kButtons = 8;
constexpr int kKeys = 512;
constexpr const char *kTurnLogVariable = "VOSSAMIR_SWAP_LOG";  // shared with the bench's swap timer

struct Input {
    bool buttonDown[kButtons];
    bool buttonPressed[kButtons];  // latched by a press event until the next processing
    bool keyDown[kKeys];
    bool keyPressed[kKeys];
    // The captures asked for since the last processing, in order: true to
    // start or stop a recording. Each F12 press is one, with Left Control as
    // it was at that press, so two quick taps within a frame are two.
    std::vector<bool> captures;
    int mouseX, mouseY;
    bool closeRequested;
    bool iconified;
};

struct Core {
    bool ready;
    bool signalLogged;
    int exitKey = KEY_ESCAPE;
    int64_t period;    // target frame time, 0 for no pacing
    int64_t deadline;  // when the current frame should end
    int64_t startTime;  // when the window opened, for GetTime
    Input input;
    rl::Batch shown;       // the batch last presented
    bool contentsLost;     // the window needs its picture again, whatever the batch
    uint64_t picture;      // counts changes of the shown picture, so captures see what is new
};

Core core;

bool ValidButton(int b) { return b >= 0 && b < kButtons; }
bool ValidKey(int k) { return k > 0 && k < kKeys; }

// Sleep until the frame's absolute deadline, so the rate does not drift. A
// frame late by less than a period is made up by the next; after a longer
// stall the pace starts again from now, so no burst of catch-up frames follows.
void WaitForDeadline()
{
    if (core.period <= 0) return;
    core.deadline += core.period;
    const int64_t now = rl::PlatformNow();
    const int64_t wake = core.deadline - rl::CaptureLeadTime(core.deadline);  // a GIF frame reads back
    if (now < wake) {
        rl::PlatformSleepUntil(wake);
    } else if (now - core.deadline > core.period) {
        core.deadline = now;
    }
}

void ProcessEvents()
{
    rl::MarkTurn();
    memset(core.input.buttonPressed, 0, sizeof core.input.buttonPressed);
    memset(core.input.keyPressed, 0, sizeof core.input.keyPressed);
    core.input.captures.clear();
    rl::PlatformPollEvents();
    if (core.input.iconified) {
        while (core.input.iconified && !core.input.closeRequested && !rl::EndSignalReceived()) rl::PlatformWaitEvents();
        core.deadline = rl::PlatformNow();  // a restored window starts a fresh pace
    }
}

// Draws and presents the frame only when its picture is not on screen already,
// or a capture needs it read back: after a swap the back buffer is undefined,
// so a capture of an unchanged picture draws it again first.
void Present()
{
    const rl::Batch &batch = rl::CurrentBatch();
    const bool changed = !(batch == core.shown);
    if (changed) ++core.picture;
    const int64_t frameTime = core.period > 0 ? core.deadline : rl::PlatformNow();  // play time, paced or not
    const bool present = changed || core.contentsLost || rl::CaptureScreenshotPending();
    if (present || rl::CaptureWantsPicture(frameTime, core.picture)) rl::PlatformDraw(batch);
    rl::CaptureBeforeSwap(frameTime, core.picture);
    if (!present) return;
    rl::PlatformSwap();
    if (changed) core.shown = batch;
    core.contentsLost = false;
}

void HandleDefaultKeys()
{
    const Input &in = core.input;
    if (ValidKey(core.exitKey) && in.keyPressed[core.exitKey]) core.input.closeRequested = true;
    for (bool record : in.captures) {
        if (record) {
            rl::CaptureToggleRecording();
        } else {
            rl::CaptureScreenshot();
        }
    }
}

// A watcher of the loop (the bench, a test) names the file for its turns.
void OpenTurnLog()
{
    const char *path = getenv(kTurnLogVariable);
    if (!path || !*path) return;
    if (!rl::OpenTurnLog(path)) {
        rl::Log(LOG_WARNING, "DISPLAY: Cannot log the loop's turns to %s: %s", path, strerror(errno));
    }
}

}  // namespace

namespace rl {

void InputMouseButton(int button, bool down)
{
    if (!ValidButton(button)) return;
    if (down && !core.input.buttonDown[button]) core.input.buttonPressed[button] = true;
    core.input.buttonDown[button] = down;
}

void InputCursorPos(double x, double y)
{
    // Truncate toward zero; values beyond int's range (or NaN) are kept in range.
    auto clampToInt = [](double v) -> int {
        if (!(v == v)) return 0;
        if (v >= 2147483647.0) return 2147483647;
        if (v <= -2147483648.0) return -2147483647 - 1;
        return static_cast<int>(v);
    };
    core.input.mouseX = clampToInt(x);
    core.input.mouseY = clampToInt(y);
}

void InputKey(int key, bool down)
{
    if (!ValidKey(key)) return;
    if (down && !core.input.keyDown[key]) {  // a key already down repeats: no new press
        core.input.keyPressed[key] = true;
        if (key == KEY_F12) InputCapture(core.input.keyDown[KEY_LEFT_CONTROL]);
    }
    core.input.keyDown[key] = down;
}

void InputCapture(bool record) { core.input.captures.push_back(record); }

// Their releases will not come: everything held is let go, and nothing pressed.
void InputFocusLost()
{
    memset(core.input.keyDown, 0, sizeof core.input.keyDown);
    memset(core.input.buttonDown, 0, sizeof core.input.buttonDown);
}

void InputCloseRequest() { core.input.closeRequested = true; }

void InputIconified(bool iconified)
{
    if (core.input.iconified && !iconified) core.contentsLost = true;  // restored: its pixels are gone
    core.input.iconified = iconified;
}

void InputContentsLost() { core.contentsLost = true; }

// At once, from wherever the back-end noticed: nothing can be drawn or closed any more.
void InputDisplayLost(const char *why)
{
    Log(LOG_ERROR, "DISPLAY: %s; the game cannot go on", why);
    CaptureAbandon();
    std::_Exit(1);
}

}  // namespace rl

extern "C" {

void InitWindow(int width, int height, const char *title)
{
    if (core.ready) {
        rl::Log(LOG_WARNING, "DISPLAY: Window is already open");
        return;
    }
    core = Core{};
    if (!rl::PlatformInit(width, height, title ? title : "")) return;
    core.ready = true;
    OpenTurnLog();
    rl::CatchEndSignals();
    rl::CaptureOpen(width, height);
    core.startTime = rl::PlatformNow();
    core.deadline = core.startTime;
    core.contentsLost = true;  // just shown: nothing is on screen yet
    rl::Log(LOG_INFO, "DISPLAY: Window opened, %i x %i", width, height);
}

void CloseWindow()
{
    if (!core.ready) return;
    rl::CaptureClose();
    rl::RestoreEndSignals();
    rl::PlatformClose();
    rl::CloseTurnLog();
    core = Core{};
    rl::Log(LOG_INFO, "DISPLAY: Window closed");
}

bool IsWindowReady() { return core.ready; }

bool WindowShouldClose()
{
    const char *signal = rl::EndSignalReceived();
    if (core.ready && signal && !core.signalLogged) {
        core.signalLogged = true;
        rl::Log(LOG_INFO, "DISPLAY: %s received, closing the window", signal);
    }
    return !core.ready || core.input.closeRequested || signal;
}

void SetTargetFPS(int fps)
{
    core.period = fps > 0 ? 1000000000LL / fps : 0;
    if (core.ready) core.deadline = rl::PlatformNow();
    if (fps > 0) rl::Log(LOG_INFO, "TIMER: Target time per frame: %.3f milliseconds", 1000.0 / fps);
}

void SetExitKey(int key) { core.exitKey = key; }

double GetTime()
{
    if (!core.ready) return 0.0;
    return static_cast<double>(rl::PlatformNow() - core.startTime) / 1e9;
}

void BeginDrawing() { rl::ResetBatch(); }

// Present when the picture needs it, wait out the frame, then process events:
// the only place where input state changes. The loop turns at the same rate
// whether or not anything was presented.
void EndDrawing()
{
    if (!core.ready) return;
    Present();
    WaitForDeadline();
    ProcessEvents();
    HandleDefaultKeys();
}

int GetMouseX() { return core.input.mouseX; }
int GetMouseY() { return core.input.mouseY; }

bool IsMouseButtonPressed(int button) { return ValidButton(button) && core.input.buttonPressed[button]; }
bool IsMouseButtonDown(int button) { return ValidButton(button) && core.input.buttonDown[button]; }
bool IsKeyPressed(int key) { return ValidKey(key) && core.input.keyPressed[key]; }
bool IsKeyDown(int key) { return ValidKey(key) && core.input.keyDown[key]; }

}
