// rlite's core on the software back-end: input edges, the exit key, the
// cursor, an iconified window, frame pacing on the fake clock, and the log of
// the loop's turns.
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform.h"
#include "scratch_dir.h"
#include "soft.h"
#include "swap_log.h"

namespace {

constexpr int64_t kPeriod = 1000000000LL / 60;

// An open window on the software back-end for the length of a test.
class Core : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitWindow(1280, 720, "core test");
        ASSERT_TRUE(IsWindowReady());
        SetTargetFPS(60);
    }
    void TearDown() override
    {
        rl::soft::SetEventHook(nullptr);
        CloseWindow();
    }
    // One frame whose event processing reports what `events` reports.
    void Frame(const std::function<void()> &events = nullptr)
    {
        rl::soft::SetEventHook([&](int) {
            if (events) events();
        });
        BeginDrawing();
        ClearBackground(Color{245, 245, 245, 255});
        EndDrawing();
        rl::soft::SetEventHook(nullptr);
    }
};

enum Event { Press, Release, FocusLost };

struct EdgeCase {
    const char *name;
    std::vector<Event> before;  // events of the frame before
    std::vector<Event> events;  // events of the frame under test
    bool pressed, down;
};

// The left mouse button and a key take the same edges.
struct Control {
    const char *name;
    void (*report)(bool down);
    bool (*pressed)();
    bool (*down)();
};

const Control kControls[] = {
    {"left button", [](bool d) { rl::InputMouseButton(MOUSE_BUTTON_LEFT, d); },
     [] { return IsMouseButtonPressed(MOUSE_BUTTON_LEFT); }, [] { return IsMouseButtonDown(MOUSE_BUTTON_LEFT); }},
    {"Space", [](bool d) { rl::InputKey(KEY_SPACE, d); }, [] { return IsKeyPressed(KEY_SPACE); },
     [] { return IsKeyDown(KEY_SPACE); }},
};

using CoreRliteOnly = Core;

// What one event processing leaves for the next frame. A press latches even
// when the release follows before the frame; a held one is pressed once, and
// a press of it again (a key's repeat) is none. The focus lost lets it go
// without a press, so the next press counts.
TEST_F(CoreRliteOnly, ButtonAndKeyEdges)
{
    const EdgeCase cases[] = {
        {"nothing", {}, {}, false, false},
        {"press", {}, {Press}, true, true},
        {"press and release", {}, {Press, Release}, true, false},
        {"release only", {}, {Release}, false, false},
        {"press, release, press", {}, {Press, Release, Press}, true, true},
        {"pressed twice", {}, {Press, Press}, true, true},
        {"held from before", {Press}, {}, false, true},
        {"held, pressed again", {Press}, {Press}, false, true},
        {"released", {Press}, {Release}, false, false},
        {"released and pressed", {Press}, {Release, Press}, true, true},
        {"held, the focus lost", {Press}, {FocusLost}, false, false},
        {"held, the focus lost, pressed again", {Press}, {FocusLost, Press}, true, true},
        {"the focus lost while held, pressed", {Press, FocusLost}, {Press}, true, true},
        {"the focus lost while up", {}, {FocusLost}, false, false},
        {"pressed after the focus was lost", {FocusLost}, {Press}, true, true},
    };
    for (const Control &control : kControls) {
        auto run = [&](const std::vector<Event> &events) {
            for (Event e : events) {
                if (e == FocusLost) {
                    rl::InputFocusLost();
                } else {
                    control.report(e == Press);
                }
            }
        };
        for (const EdgeCase &c : cases) {
            SCOPED_TRACE(std::string(control.name) + ": " + c.name);
            Frame([&] { control.report(false); });  // start from one that is up
            Frame([&] { run(c.before); });
            Frame([&] { run(c.events); });
            EXPECT_EQ(control.pressed(), c.pressed);
            EXPECT_EQ(control.down(), c.down);
            Frame();
            EXPECT_FALSE(control.pressed()) << "a press lasts one frame";
        }
    }
}

// Everything held goes at once, and the focus lost presses nothing.
TEST_F(CoreRliteOnly, FocusLostLetsEverythingGo)
{
    const int keys[] = {KEY_LEFT_CONTROL, KEY_ENTER, KEY_SPACE, KEY_RIGHT_SHIFT};
    Frame([&] {
        for (int k : keys) rl::InputKey(k, true);
        for (int b = 0; b < 3; ++b) rl::InputMouseButton(b, true);
    });
    Frame([] { rl::InputFocusLost(); });
    for (int k : keys) {
        EXPECT_FALSE(IsKeyDown(k)) << "key " << k;
        EXPECT_FALSE(IsKeyPressed(k)) << "key " << k;
    }
    for (int b = 0; b < 3; ++b) {
        EXPECT_FALSE(IsMouseButtonDown(b)) << "button " << b;
        EXPECT_FALSE(IsMouseButtonPressed(b)) << "button " << b;
    }
}

TEST_F(CoreRliteOnly, QuickKeyTapLatches)
{
    Frame([] {
        rl::InputKey(KEY_SPACE, true);
        rl::InputKey(KEY_SPACE, false);
    });
    EXPECT_TRUE(IsKeyPressed(KEY_SPACE));
    EXPECT_FALSE(IsKeyDown(KEY_SPACE));
    Frame();
    EXPECT_FALSE(IsKeyPressed(KEY_SPACE));
}

// Codes outside the tables touch nothing: not themselves, and not a real key
// or button that a wrapped or truncated code would land on.
TEST_F(Core, UnknownButtonsAndKeysAreIgnored)
{
    const int buttons[] = {-1, 8, 9, 1000, 65536, -2147483647 - 1, 2147483647};
    const int keys[] = {-1, 0, 512, 513, 600, 767, 1024, 65536 + KEY_ESCAPE, 100000, -2147483647 - 1, 2147483647};
    Frame([&] {
        for (int b : buttons) rl::InputMouseButton(b, true);
        for (int k : keys) rl::InputKey(k, true);
    });
    for (int b = -16; b < 64; ++b) {
        EXPECT_FALSE(IsMouseButtonPressed(b)) << "button " << b;
        EXPECT_FALSE(IsMouseButtonDown(b)) << "button " << b;
    }
    for (int k = -16; k < 2048; ++k) {
        EXPECT_FALSE(IsKeyPressed(k)) << "key " << k;
        EXPECT_FALSE(IsKeyDown(k)) << "key " << k;
    }
    for (int k : keys) EXPECT_FALSE(IsKeyPressed(k) || IsKeyDown(k)) << "key " << k;
    EXPECT_FALSE(WindowShouldClose());
}

TEST_F(Core, CursorIsTruncatedTowardZeroNotClampedAndKept)
{
    struct Case { double x, y; int gx, gy; } cases[] = {
        {10.9, 20.2, 10, 20},
        {-3.7, -0.5, -3, 0},
        {5000.0, -9000.0, 5000, -9000},
        {1e300, -1e300, 2147483647, -2147483647 - 1},
    };
    for (const Case &c : cases) {
        Frame([&] { rl::InputCursorPos(c.x, c.y); });
        EXPECT_EQ(GetMouseX(), c.gx) << c.x;
        EXPECT_EQ(GetMouseY(), c.gy) << c.y;
        Frame();  // no motion: the last position stays
        EXPECT_EQ(GetMouseX(), c.gx);
        EXPECT_EQ(GetMouseY(), c.gy);
    }
}

// Escape (the default exit key) and the window's close request end the
// loop; another key does not.
TEST_F(Core, EscapeAndCloseRequestEndTheLoop)
{
    struct Case {
        const char *name;
        void (*events)();
        bool closes;
    } cases[] = {
        {"Enter", [] { rl::InputKey(KEY_ENTER, true); }, false},
        {"Escape", [] { rl::InputKey(KEY_ESCAPE, true); rl::InputKey(KEY_ESCAPE, false); }, true},
        {"close request", [] { rl::InputCloseRequest(); }, true},
    };
    for (const Case &c : cases) {
        CloseWindow();
        InitWindow(1280, 720, "core test");
        ASSERT_FALSE(WindowShouldClose()) << c.name;
        Frame(c.events);
        EXPECT_EQ(WindowShouldClose(), c.closes) << c.name;
    }
}

TEST(CoreWithoutWindow, ShouldCloseAndDrawsNothing)
{
    EXPECT_FALSE(IsWindowReady());
    EXPECT_TRUE(WindowShouldClose());
    SetTargetFPS(60);
    const int presented = rl::soft::FramesPresented();
    const int64_t start = rl::soft::Now();
    BeginDrawing();
    DrawRectangle(0, 0, 10, 10, Color{0, 0, 0, 255});
    EndDrawing();  // no window: no draw, no wait, no crash
    EXPECT_EQ(rl::soft::FramesPresented(), presented) << "a frame was presented without a window";
    EXPECT_EQ(rl::soft::Now(), start) << "a frame without a window waited for its deadline";
    CloseWindow();
}

// While iconified, EndDrawing waits for events and presents nothing more.
TEST_F(Core, IconifiedWindowWaitsAndDrawsNothing)
{
    Frame();
    const int presentedBefore = rl::soft::FramesPresented();
    int waits = 0;
    rl::soft::SetEventHook([&](int presented) {
        EXPECT_EQ(presented, presentedBefore + 1);
        if (waits == 0) rl::InputIconified(true);
        if (++waits == 5) rl::InputIconified(false);
    });
    BeginDrawing();
    EndDrawing();
    rl::soft::SetEventHook(nullptr);
    EXPECT_EQ(waits, 5);
    EXPECT_EQ(rl::soft::FramesPresented(), presentedBefore + 1);
    Frame();
    EXPECT_EQ(rl::soft::FramesPresented(), presentedBefore + 2);
}

TEST_F(Core, CloseRequestWhileIconifiedEndsTheWait)
{
    int waits = 0;
    rl::soft::SetEventHook([&](int) {
        ++waits;
        rl::InputIconified(true);
        if (waits == 3) rl::InputCloseRequest();
    });
    BeginDrawing();
    EndDrawing();
    EXPECT_EQ(waits, 3);
    EXPECT_TRUE(WindowShouldClose());
}

// The loop's turns, counted at its event processing: a still frame presents nothing.
std::vector<int64_t> Intervals()
{
    const std::vector<int64_t> &t = rl::soft::FrameTimes();
    std::vector<int64_t> d;
    for (size_t i = 1; i < t.size(); ++i) d.push_back(t[i] - t[i - 1]);
    return d;
}

TEST_F(Core, PacesFramesOnAbsoluteDeadlines)
{
    // Work of a different length in every frame: each frame still wakes on
    // its own deadline, where a pace measured from the end of the work would
    // slip by that work every frame.
    std::vector<int64_t> wakes;
    for (int i = 0; i < 601; ++i) {
        rl::soft::Advance(kPeriod * (i % 7) / 10);
        Frame([&] { wakes.push_back(rl::soft::Now()); });
    }
    ASSERT_EQ(wakes.size(), 601u);
    for (size_t i = 1; i < wakes.size(); ++i) EXPECT_EQ(wakes[i] - wakes[i - 1], kPeriod) << "frame " << i;
    // 600 periods take ten seconds, give or take the rounding of one period.
    EXPECT_NEAR(static_cast<double>(wakes.back() - wakes.front()), 10e9, 600.0);
}

TEST_F(Core, SlowFramesDoNotDrift)
{
    // Work that takes most of a frame still ends each frame on its deadline.
    for (int i = 0; i < 120; ++i) {
        rl::soft::Advance(kPeriod * 3 / 4);
        Frame();
    }
    for (int64_t d : Intervals()) EXPECT_EQ(d, kPeriod);
}

TEST_F(Core, StallIsNotFollowedByABurst)
{
    for (int i = 0; i < 10; ++i) Frame();
    rl::soft::Advance(kPeriod * 30);  // half a second lost somewhere
    for (int i = 0; i < 30; ++i) Frame();
    const std::vector<int64_t> d = Intervals();
    int quick = 0;
    for (size_t i = 10; i < d.size(); ++i) quick += d[i] < kPeriod / 2;
    EXPECT_LE(quick, 1) << "catch-up frames after a stall";
    for (size_t i = d.size() - 20; i < d.size(); ++i) EXPECT_EQ(d[i], kPeriod);
}

TEST_F(Core, NoTargetMeansNoWait)
{
    SetTargetFPS(0);
    const int64_t start = rl::soft::Now();
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_EQ(rl::soft::Now(), start);
}

// The watcher names the file before the window opens; every turn is logged,
// presented or not, and nothing once the window has closed.
TEST(CoreTurnLog, OneLineATurnPresentedOrNot)
{
    support::ScratchDir dir("vossamir-turns");
    ASSERT_FALSE(dir.Path().empty());
    const std::string path = dir / "swaps.txt";
    setenv("VOSSAMIR_SWAP_LOG", path.c_str(), 1);
    InitWindow(1280, 720, "core test");
    unsetenv("VOSSAMIR_SWAP_LOG");
    ASSERT_TRUE(IsWindowReady());
    SetTargetFPS(0);
    const int presented = rl::soft::FramesPresented();
    for (int i = 0; i < 10; ++i) {
        BeginDrawing();
        ClearBackground(Color{245, 245, 245, 255});
        EndDrawing();
    }
    EXPECT_EQ(rl::soft::FramesPresented() - presented, 1) << "a still picture presents once";
    CloseWindow();
    BeginDrawing();
    EndDrawing();
    const std::vector<long long> turns = support::ReadSwapLog(path).turns;
    ASSERT_EQ(turns.size(), 10u);
    for (size_t i = 1; i < turns.size(); ++i) EXPECT_LE(turns[i - 1], turns[i]) << "turn " << i;
}

// A log that cannot be made is said once and costs the game nothing.
TEST(CoreTurnLog, AnUnwritableLogIsAWarning)
{
    static std::vector<std::string> lines;
    lines.clear();
    SetTraceLogCallback([](int level, const char *fmt, va_list args) {
        char text[512];
        vsnprintf(text, sizeof text, fmt, args);
        if (level == LOG_WARNING) lines.push_back(text);
    });
    setenv("VOSSAMIR_SWAP_LOG", "/nonexistent/swaps.txt", 1);
    InitWindow(1280, 720, "core test");
    unsetenv("VOSSAMIR_SWAP_LOG");
    SetTraceLogCallback(nullptr);
    EXPECT_TRUE(IsWindowReady());
    BeginDrawing();
    EndDrawing();
    CloseWindow();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "DISPLAY: Cannot log the loop's turns to /nonexistent/swaps.txt: No such file or directory");
}

}  // namespace

