// The real game under a real window manager (openbox) on a private Xvfb
// larger than the window: where and how it opens, and what the manager's
// close, minimise, restore, resize and maximise do to it.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "game_picture.h"
#include "game_session.h"
#include "scratch_dir.h"
#include "swap_log.h"
#include "target_hit.h"
#include "window_manager.h"

namespace {

using namespace support;
using namespace support::picture;

// Room around the window, so that where it opens and a resize mean something.
constexpr int kScreenWidth = 1600, kScreenHeight = 1000;

class GameUnderWm : public ::testing::Test {
protected:
    // Xvfb, then openbox, then the game; waits until the manager has framed
    // the window and the game has drawn its first frame.
    void Launch(bool traceSwaps = false)
    {
        GameSession::Options options;
        options.binary = VOSSAMIR_GAME;
        options.server.screen = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24";
        if (traceSwaps) {
            ASSERT_NE(std::string(VOSSAMIR_SWAP_TRACE), "") << "this test needs the bench's swap timer: "
                                                               "configure with VOSSAMIR_BENCH=ON";
            options.swapTimer = VOSSAMIR_SWAP_TRACE;
            options.swapLog = swapLog;
        }
        ASSERT_TRUE(session.StartServer(options)) << session.Error();
        ASSERT_TRUE(wm.Start(session.server.Display(), kStartupBound)) << wm.Error();
        ASSERT_TRUE(session.StartGame(options)) << session.Error();
        ASSERT_TRUE(wm.WaitManaged(window, kStartupBound)) << "openbox did not take the window in\n" << wm.Output();
    }

    // A game the test left running is closed, under the manager, and must end well.
    void TearDown() override
    {
        EXPECT_EQ(session.End(), "");
        if (HasFailure()) std::cerr << "game output:\n" << game.Output() << "\nopenbox:\n" << wm.Output() << "\n";
        window.Close();
        wm.Stop();
    }

    // The manager's close, as its frame's close button or a task bar sends
    // it: openbox turns _NET_CLOSE_WINDOW into WM_DELETE_WINDOW for the game.
    void CloseAndExpectTheGameGone()
    {
        wm.RequestClose(window);
        EXPECT_EQ(session.Ended(), "");
        EXPECT_TRUE(WaitUntil([&] { return window.Gone(); }, kSettleBound)) << "the window is still there";
    }

    void Minimise()
    {
        wm.RequestIconify(window);
        ASSERT_TRUE(wm.WaitWmState(window, kIconicState, kSettleBound)) << "openbox did not minimise the window";
    }

    // The game's 1280 x 720 picture, unchanged.
    void ExpectSameSizeAndPicture(const char *after)
    {
        EXPECT_EQ(window.Geometry().Width(), kWidth) << after;
        EXPECT_EQ(window.Geometry().Height(), kHeight) << after;
        ASSERT_TRUE(window.Settle(kSettleBound)) << after << ": the game stopped presenting";
        const Image now = window.Grab();
        EXPECT_EQ(now.width, kWidth) << after;
        EXPECT_EQ(now.height, kHeight) << after;
        EXPECT_TRUE(now.rgba == first.rgba) << after << ": the picture changed";
    }

    GameSession session;
    WindowManager wm;  // stopped in TearDown, after the game and before the session's server
    Process &game = session.game;
    Window &window = session.window;
    const Image &first = session.first;
    ScratchDir scratch{"vossamir-wm"};
    const std::string swapLog = scratch / "swaps.txt";
};

// CPU time the process has used, user and system, in clock ticks.
long CpuTicks(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));  // after the name, which may hold spaces
    std::string skip;
    for (int i = 3; i < 14; ++i) fields >> skip;  // state .. cmajflt
    long user = 0, system = 0;
    fields >> user >> system;
    return user + system;
}

long long NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Until the game's loop has not turned (as rlite logs its turns) for 300 ms.
bool LoopStopsTurning(const std::string &swapLog, Ms timeout)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const std::vector<long long> turns = ReadSwapLog(swapLog).turns;
        if (!turns.empty() && NowNs() - turns.back() > 300'000'000LL) return true;
        if (Clock::now() >= deadline) return false;
        SleepMs(50);
    }
}

// Presents the swap log holds that began in [from, to).
int SwapsBetween(const SwapLog &log, long long from, long long to)
{
    int n = 0;
    for (const auto &swap : log.swaps) n += swap.first >= from && swap.first < to;
    return n;
}

//------------------------------------------------------------------------------------
// Opening
//------------------------------------------------------------------------------------
using OpenUnderWm = GameUnderWm;

TEST_F(OpenUnderWm, CentredTitledAndFocused)
{
    ASSERT_NO_FATAL_FAILURE(Launch());
    const int left = (kScreenWidth - kWidth) / 2, top = (kScreenHeight - kHeight) / 2;
    EXPECT_EQ(window.Geometry(), (Box{left, top, left + kWidth - 1, top + kHeight - 1}))
        << "the drawing area should be centred on the screen";
    EXPECT_EQ(first.width, kWidth);
    EXPECT_EQ(first.height, kHeight);

    WaitUntil([&] { return wm.ActiveWindow(window) == window.Id() && HasInputFocus(window); }, kSettleBound);
    EXPECT_EQ(wm.ActiveWindow(window), window.Id()) << "openbox does not show the window as active";
    EXPECT_TRUE(HasInputFocus(window)) << "the window does not have the keyboard focus";
}

//------------------------------------------------------------------------------------
// The manager's close
//------------------------------------------------------------------------------------
using CloseUnderWm = GameUnderWm;

TEST_F(CloseUnderWm, EndsTheGameWithStatusZero)
{
    ASSERT_NO_FATAL_FAILURE(Launch());
    CloseAndExpectTheGameGone();
}

struct CloseWhen {
    const char *name;
    bool minimised;
};

void PrintTo(const CloseWhen &c, std::ostream *os) { *os << c.name; }

class CloseUnderWmRliteOnly : public GameUnderWm, public ::testing::WithParamInterface<CloseWhen> {};

// Shown, the line in the log is rlite's choice of words (raylib 5.0 logs its
// own). Minimised, a raylib 5.0 game did not end in time: a fault that rlite
// mends, as its minimised game waits for events and the close is one.
TEST_P(CloseUnderWmRliteOnly, EndsTheGameWithStatusZeroAndSaysSo)
{
    ASSERT_NO_FATAL_FAILURE(Launch());
    if (GetParam().minimised) {
        ASSERT_NO_FATAL_FAILURE(Minimise());
    }
    CloseAndExpectTheGameGone();
    EXPECT_NE(game.Output().find("INFO: DISPLAY: Window closed\n"), std::string::npos)
        << "no \"Window closed\" in the log:\n"
        << game.Output();
}

INSTANTIATE_TEST_SUITE_P(Window, CloseUnderWmRliteOnly,
                         ::testing::Values(CloseWhen{"Shown", false}, CloseWhen{"Minimised", true}),
                         [](const ::testing::TestParamInfo<CloseWhen> &p) { return p.param.name; });

//------------------------------------------------------------------------------------
// Minimised and restored
//------------------------------------------------------------------------------------
using MinimiseUnderWm = GameUnderWm;

// Restored, the game shows the very picture it had at its size, and a hit scores.
TEST_F(MinimiseUnderWm, ComesBackWithItsSizeAndPicture)
{
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(Minimise());
    wm.RequestActivate(window);
    ASSERT_TRUE(wm.WaitWmState(window, kNormalState, kSettleBound)) << "openbox did not restore the window";
    ExpectSameSizeAndPicture("restored");
    EXPECT_EQ(HitTargetForOne(window, first, [](Window &w, int x, int y) { w.Click(x, y); }), "");
}

using MinimiseUnderWmRliteOnly = GameUnderWm;

// While minimised the game stands still: its loop stops turning, nothing is
// presented, next to no CPU is used, and a click where the target was
// changes nothing. rlite's choice: a raylib 5.0 game's loop turns on while
// minimised. Restored, it shows the picture it had.
TEST_F(MinimiseUnderWmRliteOnly, StandsStillWhileMinimised)
{
    ASSERT_NO_FATAL_FAILURE(Launch(true));
    const auto at = PixelOf(first, kTarget);  // a still game shows its first picture on
    ASSERT_TRUE(at);
    const Box g = window.Geometry();

    ASSERT_NO_FATAL_FAILURE(Minimise());
    // The game has taken it in once its loop stops turning (no event
    // processing for a while); a bound, since a busy machine delays it.
    ASSERT_TRUE(LoopStopsTurning(swapLog, kSettleBound)) << "the game's loop still turns while minimised";

    // A second with nothing to wait for: the CPU a waiting game uses in it.
    const long long from = NowNs();
    const long ticks = CpuTicks(game.Pid());
    window.MoveToRoot(g.left + at->first, g.top + at->second);
    window.ButtonDown();
    SleepMs(100);
    window.ButtonUp();
    SleepMs(1000);
    const long used = CpuTicks(game.Pid()) - ticks;
    const long long to = NowNs();
    EXPECT_EQ(SwapsBetween(ReadSwapLog(swapLog), from, to), 0) << "the game presented while minimised";
    RecordProperty("cpu_ticks_minimised", std::to_string(used));
    // Ticks are 1/100 s; a game running its frames would use many more.
    EXPECT_LE(used, 3) << "CPU ticks used in about 1.1 s while minimised";
    ASSERT_TRUE(game.Running()) << game.Output();

    wm.RequestActivate(window);
    ASSERT_TRUE(wm.WaitWmState(window, kNormalState, kSettleBound)) << "openbox did not restore the window";
    auto same = [&](const Image &img) { return img.rgba == first.rgba; };
    EXPECT_TRUE(window.WaitFor(same, kSettleBound))
        << "the restored window does not show the picture it had (click while minimised counted?)";
}

//------------------------------------------------------------------------------------
// Resize and maximise requests: the window stays 1280 x 720
//------------------------------------------------------------------------------------
struct SizeRequest {
    const char *name;
    std::function<void(WindowManager &, Window &, const Box &)> send;
};

void PrintTo(const SizeRequest &r, std::ostream *os) { *os << r.name; }

class SizeUnderWm : public GameUnderWm, public ::testing::WithParamInterface<SizeRequest> {};

// The request is followed by a move; once the move shows, openbox has
// handled the request before it too.
TEST_P(SizeUnderWm, LeavesTheDrawingArea1280By720)
{
    ASSERT_NO_FATAL_FAILURE(Launch());
    const Box g = window.Geometry();
    GetParam().send(wm, window, g);
    wm.RequestMove(window, g.left - 40, g.top - 30);
    WaitUntil(
        [&] {
            const Box now = window.Geometry();
            return now.left == g.left - 40 || now.Width() != kWidth || now.Height() != kHeight;
        },
        kSettleBound);
    ExpectSameSizeAndPicture(GetParam().name);
    EXPECT_EQ(window.Geometry().left, g.left - 40) << "openbox did not move the window";

    for (const std::string &action : wm.AllowedActions(window)) {
        EXPECT_NE(action, "_NET_WM_ACTION_RESIZE") << "openbox offers to resize the window";
        EXPECT_EQ(action.find("_NET_WM_ACTION_MAXIMIZE"), std::string::npos) << "openbox offers " << action;
    }
}

INSTANTIATE_TEST_SUITE_P(Window, SizeUnderWm,
                         ::testing::Values(SizeRequest{"Resize",
                                                       [](WindowManager &wm, Window &w, const Box &g) {
                                                           wm.RequestMoveResize(w, g.left, g.top, 1500, 900);
                                                       }},
                                           SizeRequest{"Maximise", [](WindowManager &wm, Window &w,
                                                                      const Box &) { wm.RequestMaximise(w); }}),
                         [](const ::testing::TestParamInfo<SizeRequest> &p) { return p.param.name; });

}  // namespace
