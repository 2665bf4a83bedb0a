// Decodes bytes into events for the software back-end's event hook, keeps a
// model of what the events mean, and holds the game (or a bare frame loop) to
// it after every frame. A broken rule ends the run with a close request.
#include "game_fuzz.h"

#include <dirent.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>

#include "capture_check.h"
#include "game_picture.h"
#include "game_rules.h"
#include "game_state.h"

#include "platform.h"
#include "raylib.h"
#include "soft.h"
#include "game_support.h"

// The game's state and its entry point (renamed in test builds).

namespace fuzz {
namespace {

constexpr int kModelButtons = 8;  // GLFW's buttons 0..7; anything else is unknown

const int kButtonCodes[] = {0, 0, 0, 0, 1, 2, 7, 8, -1, 1000, INT_MIN, INT_MAX};

// Real keys the model tracks, then codes no keyboard has.
const int kRealKeys[] = {KEY_SPACE, 'A', KEY_ENTER, KEY_ESCAPE, KEY_LEFT_CONTROL, KEY_RIGHT_CONTROL, KEY_F12};
constexpr int kRealKeyCount = sizeof kRealKeys / sizeof kRealKeys[0];
const int kUnknownKeys[] = {0, -1, 512, 1000, INT_MIN, INT_MAX};
constexpr int kUnknownKeyCount = sizeof kUnknownKeys / sizeof kUnknownKeys[0];

const double kInf = std::numeric_limits<double>::infinity();
const double kCursorEdges[] = {
    -2147483648.0, 2147483647.0, 1e300, -1e300, std::nan(""),  // as CursorEdge counts them
    kInf, -kInf, -0.5,
    -0.99, 2147483647.5, -2147483648.5, 2147483648.0, -2147483649.0, 1e10, -0.0,
    std::numeric_limits<double>::denorm_min(),
};
constexpr int kCursorEdgeCount = sizeof kCursorEdges / sizeof kCursorEdges[0];

// Bytes to values; past the end everything reads as 0.
class Bytes {
public:
    Bytes(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    bool Empty() const { return pos_ >= size_; }
    uint8_t Next() { return pos_ < size_ ? data_[pos_++] : 0; }
    int Signed() { return static_cast<int8_t>(Next()) / 2; }  // -64..63

private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

using Position = support::picture::Place;
using support::rules::Board;

Board TakeBoard() { return {score, Position{randPosX, randPosY}, {bRandPosX, bRandPosY}}; }

bool InRange(Position p)
{
    return p.x >= 0 && p.x < support::picture::kPlacesX && p.y >= 0 && p.y < support::picture::kPlacesY;
}

// A cursor coordinate is known when it fits an int once truncated toward zero.
struct Coordinate {
    bool known = true;
    int value = 0;
};

Coordinate Truncated(double v)
{
    if (!std::isfinite(v) || v <= -2147483649.0 || v >= 2147483648.0) return {false, 0};
    return {true, static_cast<int>(v)};
}

// What the events of one processing should leave behind.
struct Model {
    bool buttonDown[kModelButtons] = {};
    bool buttonPressed[kModelButtons] = {};
    bool keyDown[kRealKeyCount] = {};
    bool keyPressed[kRealKeyCount] = {};
    Coordinate x, y;
    bool iconified = false;
    bool closeRequested = false;  // ends the wait and the loop at once
    bool exitPressed = false;     // Escape: ends the loop after this processing
};

class Run {
public:
    Run(const uint8_t *data, size_t size, const Options &options, bool game)
        : bytes_(data, size), options_(options), game_(game)
    {
    }

    void OnEvents(int frames);
    void CheckQueries();  // after a frame of the bare loop
    void Fail(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
    Result &result() { return result_; }
    const Model &model() const { return model_; }

private:
    void StartProcessing(int frames);
    void CheckGameFrame();
    bool Decode();  // one event; false at the end of this processing
    void Button(int button, bool down);
    void Key(int key, bool down);
    void Cursor(double x, double y);
    double CursorValue();
    void CursorOnBlock();
    void Close();

    Bytes bytes_;
    Options options_;
    bool game_;
    Model model_;
    Model previous_;  // the processing before the frame that just ran
    Board before_ = TakeBoard();
    int frames_ = 0;
    int calls_ = 0;
    Result result_;
};

void Run::Fail(const char *fmt, ...)
{
    if (!result_.failure.empty()) return;
    char text[512];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    char where[64];
    snprintf(where, sizeof where, "frame %d: ", frames_);
    result_.failure = std::string(where) + text;
}

void Run::Close()
{
    model_.closeRequested = true;
    rl::InputCloseRequest();
}

void Run::Button(int button, bool down)
{
    if (button >= 0 && button < kModelButtons) {
        if (down && !model_.buttonDown[button]) model_.buttonPressed[button] = true;
        model_.buttonDown[button] = down;
    }
    rl::InputMouseButton(button, down);
}

void Run::Key(int key, bool down)
{
    for (int i = 0; i < kRealKeyCount; ++i) {
        if (kRealKeys[i] != key) continue;
        if (down && !model_.keyDown[i]) {
            model_.keyPressed[i] = true;
            if (key == KEY_ESCAPE && game_) model_.exitPressed = true;
            if (key == KEY_F12) ++result_.captureKeys;
        }
        model_.keyDown[i] = down;
    }
    rl::InputKey(key, down);
}

void Run::Cursor(double x, double y)
{
    model_.x = Truncated(x);
    model_.y = Truncated(y);
    rl::InputCursorPos(x, y);
}

// Mostly places in and around the window, sometimes the edges of a double.
double Run::CursorValue()
{
    const uint8_t b = bytes_.Next();
    if (b < kCursorEdgeCount) return kCursorEdges[b];
    const int raw = bytes_.Next() | bytes_.Next() << 8;
    return raw % 1700 - 210 + (b & 3) * 0.25;
}

// Around a block's corner, so that the edges of its hit window come up often.
void Run::CursorOnBlock()
{
    const bool trap = bytes_.Next() & 1;
    const int x = trap ? bRandPosX : randPosX, y = trap ? bRandPosY : randPosY;
    const int dx = bytes_.Signed(), dy = bytes_.Signed();
    Cursor(x + dx + 0.5, y + dy + 0.5);
}

bool Run::Decode()
{
    const int op = bytes_.Next() % 16;
    switch (op) {
    case kEndOfProcessing: case 1: case 2: case 3:
        return false;
    case kButton: case kButton + 1: {
        const uint8_t b = bytes_.Next();
        Button(kButtonCodes[(b >> 1) % (sizeof kButtonCodes / sizeof kButtonCodes[0])], b & 1);
        break;
    }
    case kClick:  // faster than a frame
        Button(0, true);
        Button(0, false);
        break;
    case kCursor: case kCursor + 1: {
        const double x = CursorValue();
        Cursor(x, CursorValue());
        break;
    }
    case kOnBlock: case kOnBlock + 1:
        CursorOnBlock();
        break;
    case kKey: {
        const uint8_t b = bytes_.Next();
        const int realKeys = options_.captureKeys ? kRealKeyCount : kRealKeyCount - 1;  // F12 is last
        const int pick = (b >> 1) % (realKeys + kUnknownKeyCount);
        int key = pick < realKeys ? kRealKeys[pick] : kUnknownKeys[pick - realKeys];
        if (options_.captureKeys && (b >> 5) < 3) key = (b >> 5) < 2 ? KEY_F12 : KEY_LEFT_CONTROL;  // often
        if (key != KEY_ESCAPE) Key(key, b & 1);  // Escape only through the rare control codes
        break;
    }
    case kIconify:  // mostly a restore, so that a stream is not spent waiting
        model_.iconified = (bytes_.Next() & 3) == 0;
        rl::InputIconified(model_.iconified);
        break;
    case kStall:
        rl::soft::Advance(bytes_.Next() * 1000000LL);  // a stall of up to a quarter second
        break;
    case kBurst: {
        for (int n = bytes_.Next() % 32; n > 0; --n) {
            if (n & 1) Button(bytes_.Next() % 3, bytes_.Next() & 1);
            else CursorOnBlock();
        }
        break;
    }
    default: {
        const uint8_t b = bytes_.Next();
        if (b == kCloseCode) Close();
        if (b == kEscapeDownCode) Key(KEY_ESCAPE, true);
        if (b == kEscapeUpCode) Key(KEY_ESCAPE, false);
        break;
    }
    }
    return true;
}

// Holds the frame that just ran against the processing before it.
void Run::CheckGameFrame()
{
    const Board after = TakeBoard();
    if (!InRange(*after.target) || !InRange(after.trap)) {
        Fail("a block left the window: target (%d, %d), trap (%d, %d)", after.target->x, after.target->y,
             after.trap.x, after.trap.y);
    }
    if (previous_.x.known && movX != previous_.x.value) Fail("movX %d, cursor was %d", movX, previous_.x.value);
    if (previous_.y.known && movY != previous_.y.value) Fail("movY %d, cursor was %d", movY, previous_.y.value);
    if (after.score != before_.score || after.target != before_.target || after.trap != before_.trap) ++result_.hits;

    std::optional<support::rules::Press> press;
    if (previous_.buttonPressed[0]) press = support::rules::Press{movX, movY};
    const std::string broken = support::rules::Judge(before_, press, after);
    if (!broken.empty()) Fail("%s", broken.c_str());
    before_ = after;
}

void Run::StartProcessing(int frames)
{
    if (frames != frames_ + 1) Fail("%d frames presented since the last event processing", frames - frames_);
    if (model_.exitPressed) Fail("a frame ran after Escape");
    frames_ = frames;
    result_.frames = frames;
    previous_ = model_;
    if (previous_.buttonPressed[0]) ++result_.presses;
    if (game_) CheckGameFrame();
    for (bool &p : model_.buttonPressed) p = false;
    for (bool &p : model_.keyPressed) p = false;
}

void Run::OnEvents(int frames)
{
    ++calls_;
    if (model_.closeRequested) {
        Fail("events processed after the close request");
        return;
    }
    if (frames != frames_) {
        StartProcessing(frames);
    } else if (!model_.iconified) {
        Fail("waited for events while not iconified");
    }
    if (frames >= options_.maxFrames || calls_ > 4 * options_.maxFrames || !result_.failure.empty()) {
        Close();
        return;
    }
    while (!bytes_.Empty() && Decode()) {
    }
    if (bytes_.Empty()) Close();
}

// Every query of the bare loop against the model, after a frame.
void Run::CheckQueries()
{
    const Model &m = model_;
    for (int b : {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 1000, INT_MIN, INT_MAX}) {
        const bool known = b >= 0 && b < kModelButtons;
        const bool pressed = known && m.buttonPressed[b], down = known && m.buttonDown[b];
        if (IsMouseButtonPressed(b) != pressed) Fail("IsMouseButtonPressed(%d) is %d", b, !pressed);
        if (IsMouseButtonDown(b) != down) Fail("IsMouseButtonDown(%d) is %d", b, !down);
    }
    for (int i = 0; i < kRealKeyCount; ++i) {
        if (IsKeyPressed(kRealKeys[i]) != m.keyPressed[i]) Fail("IsKeyPressed(%d) is wrong", kRealKeys[i]);
        if (IsKeyDown(kRealKeys[i]) != m.keyDown[i]) Fail("IsKeyDown(%d) is wrong", kRealKeys[i]);
    }
    for (int k : kUnknownKeys) {
        if (IsKeyPressed(k) || IsKeyDown(k)) Fail("unknown key %d reads as pressed or down", k);
    }
    if (m.x.known && GetMouseX() != m.x.value) Fail("GetMouseX %d, cursor was %d", GetMouseX(), m.x.value);
    if (m.y.known && GetMouseY() != m.y.value) Fail("GetMouseY %d, cursor was %d", GetMouseY(), m.y.value);
    if (WindowShouldClose() != m.closeRequested) Fail("WindowShouldClose is %d", !m.closeRequested);
}

// Every file the run left in the working directory must be a whole capture;
// each F12 press makes at most one.
void CheckCaptures(Run &run)
{
    DIR *dir = opendir(".");
    if (!dir) return run.Fail("cannot read the working directory");
    int files = 0;
    while (dirent *e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        ++files;
        const support::CaptureCheck c = support::CheckCapture(name);
        if (!c.error.empty()) run.Fail("%s", c.error.c_str());
        unlink(name.c_str());
    }
    closedir(dir);
    if (files > run.result().captureKeys) run.Fail("%d files for %d capture keys", files, run.result().captureKeys);
}

}  // namespace

Result RunGame(const uint8_t *data, size_t size, const Options &options)
{
    play::Reset();
    Run run(data, size, options, true);
    rl::soft::SetEventHook([&run](int frames) { run.OnEvents(frames); });
    const int status = vossamir_main();
    rl::soft::SetEventHook(nullptr);
    if (status != 0) run.Fail("the game returned %d", status);
    if (!run.model().closeRequested && !run.model().exitPressed) run.Fail("the game ended by itself");
    if (IsWindowReady()) run.Fail("the window is still open after the game returned");
    if (options.captureKeys) CheckCaptures(run);
    return run.result();
}

Result RunCore(const uint8_t *data, size_t size, const Options &options)
{
    Run run(data, size, options, false);
    rl::soft::SetEventHook([&run](int frames) { run.OnEvents(frames); });
    InitWindow(support::picture::kWidth, support::picture::kHeight, "fuzz");
    SetExitKey(KEY_NULL);
    SetTargetFPS(60);
    run.CheckQueries();
    while (!WindowShouldClose()) {
        BeginDrawing();
        ClearBackground(Color{support::picture::kBackground.r, support::picture::kBackground.g,
                              support::picture::kBackground.b, 255});
        EndDrawing();
        run.CheckQueries();
    }
    CloseWindow();
    rl::soft::SetEventHook(nullptr);
    if (options.captureKeys) CheckCaptures(run);
    return run.result();
}

Result RunCase(const uint8_t *data, size_t size)
{
    if (size == 0) return RunGame(data, size);
    Options options;
    options.captureKeys = data[0] & 2;
    if (options.captureKeys) options.maxFrames = 600;  // captures cost more per frame
    return (data[0] & 1) ? RunCore(data + 1, size - 1, options) : RunGame(data + 1, size - 1, options);
}

}  // namespace fuzz
