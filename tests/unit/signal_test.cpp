// SIGINT, SIGTERM and SIGHUP close the window the way its close button does, on
// the software back-end: the loop ends, the old handlers come back, status 0.
#include <csignal>

#include <gtest/gtest.h>

#include "game_support.h"
#include "raylib.h"

namespace {

volatile sig_atomic_t testHandlerRan = 0;
void TestHandler(int) { testHandlerRan = 1; }

struct sigaction Disposition(int sig)
{
    struct sigaction now = {};
    sigaction(sig, nullptr, &now);
    return now;
}

void Set(int sig, void (*handler)(int))
{
    struct sigaction sa = {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

class SignalRliteOnly : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { Set(GetParam(), TestHandler); }
    void TearDown() override { Set(GetParam(), SIG_DFL); }
};

// Frames run until the signal's processing, then the loop ends; the test's
// own handler is back in place after CloseWindow and sees the next one.
TEST_P(SignalRliteOnly, EndsTheLoopAndRestoresTheOldHandler)
{
    const int sig = GetParam();
    int frames = 0;
    rl::soft::SetEventHook([&](int presented) {
        frames = presented;
        if (presented == 3) raise(sig);
        if (presented > 50) rl::InputCloseRequest();
    });
    InitWindow(64, 48, "signal");
    ASSERT_TRUE(IsWindowReady());
    EXPECT_EQ(Disposition(SIGQUIT).sa_handler, SIG_DFL) << "SIGQUIT keeps its default";
    while (!WindowShouldClose()) {
        BeginDrawing();
        EndDrawing();
    }
    CloseWindow();
    rl::soft::SetEventHook(nullptr);
    EXPECT_EQ(frames, 3);
    EXPECT_EQ(testHandlerRan, 0);
    EXPECT_EQ(Disposition(sig).sa_handler, TestHandler);
    raise(sig);
    EXPECT_EQ(testHandlerRan, 1);
    testHandlerRan = 0;
}

// An iconified window waits for events; a signal must end that wait too.
TEST_P(SignalRliteOnly, EndsTheIconifiedWait)
{
    int waits = 0;
    rl::soft::SetEventHook([&](int presented) {
        if (presented == 2 && waits == 0) rl::InputIconified(true);
        if (presented == 2 && ++waits == 5) raise(GetParam());
        if (waits > 50 || presented > 50) rl::InputCloseRequest();  // bound a broken wait
    });
    InitWindow(64, 48, "signal");
    while (!WindowShouldClose()) {
        BeginDrawing();
        EndDrawing();
    }
    CloseWindow();
    rl::soft::SetEventHook(nullptr);
    EXPECT_EQ(waits, 5);
}

// The real game, signalled mid-run, returns 0.
TEST_P(SignalRliteOnly, TheGameReturnsZero)
{
    play::Reset();
    int frames = 0;
    rl::soft::SetEventHook([&](int presented) {
        frames = presented;
        if (presented == 10) raise(GetParam());
        if (presented > 100) rl::InputCloseRequest();
    });
    EXPECT_EQ(vossamir_main(), 0);
    rl::soft::SetEventHook(nullptr);
    EXPECT_EQ(frames, 10);
}

INSTANTIATE_TEST_SUITE_P(IntTermAndHup, SignalRliteOnly, ::testing::Values(SIGINT, SIGTERM, SIGHUP));

// A process started with a signal ignored keeps ignoring it: SIGINT in a
// background job, SIGHUP under nohup.
class SignalIgnoredRliteOnly : public ::testing::TestWithParam<int> {};

TEST_P(SignalIgnoredRliteOnly, AnIgnoredSignalStaysIgnored)
{
    const int sig = GetParam();
    Set(sig, SIG_IGN);
    rl::soft::SetEventHook([sig](int presented) {
        if (presented == 1) raise(sig);
        if (presented == 3) rl::InputCloseRequest();
    });
    InitWindow(64, 48, "signal");
    int frames = 0;
    while (!WindowShouldClose()) {
        BeginDrawing();
        EndDrawing();
        ++frames;
    }
    CloseWindow();
    rl::soft::SetEventHook(nullptr);
    EXPECT_EQ(frames, 3);
    EXPECT_EQ(Disposition(sig).sa_handler, SIG_IGN);
    Set(sig, SIG_DFL);
}

INSTANTIATE_TEST_SUITE_P(IntAndHup, SignalIgnoredRliteOnly, ::testing::Values(SIGINT, SIGHUP));

}  // namespace
