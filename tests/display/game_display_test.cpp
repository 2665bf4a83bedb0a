// The real game in a real window under a private Xvfb: the first frame's
// pixels, the score line, clicks through XTest, the ways the game ends, and
// the ways it refuses to start.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "game_picture.h"
#include "game_session.h"
#include "game_support.h"
#include "target_hit.h"

namespace {

using namespace support;
using namespace support::picture;

const std::string kGame = VOSSAMIR_GAME;

//------------------------------------------------------------------------------------
// One run of the game on its own X server
//------------------------------------------------------------------------------------
class GameOnDisplay : public ::testing::Test {
protected:
    // Starts Xvfb and the game and waits for its first complete frame.
    void Launch(const XServer::Options &server = {})
    {
        GameSession::Options options;
        options.binary = kGame;
        options.server = server;
        ASSERT_TRUE(session.Start(options)) << session.Error();
    }

    // Ends the game as the player would and checks that it ended well.
    void ExpectCleanExit()
    {
        window.KeyTap(XK_Escape);
        EXPECT_EQ(session.Ended(), "");
    }

    // A game the test left running is closed and must end well too.
    void TearDown() override
    {
        EXPECT_EQ(session.End(), "");
        if (HasFailure()) std::cerr << "game output:\n" << game.Output() << "\n";
    }

    void ExpectTargetHitScoresOne(const ClickFn &click);
    void LaunchOnLargerScreen();             // with room around the window for the pointer
    void ExpectUnchanged(const char *what);  // blocks and score as in the first frame

    GameSession session;
    Process &game = session.game;
    Window &window = session.window;
    const Image &first = session.first;
    std::vector<std::pair<int, int>> outside;  // window pixels off each edge
};

//------------------------------------------------------------------------------------
// Scoring a hit
//------------------------------------------------------------------------------------
void GameOnDisplay::ExpectTargetHitScoresOne(const ClickFn &click)
{
    EXPECT_EQ(HitTargetForOne(window, first, click), "");
}

//------------------------------------------------------------------------------------
// The first frame
//------------------------------------------------------------------------------------
using FirstFrame = GameOnDisplay;

TEST_F(FirstFrame, HasFourColoursAndBothBlocksWhereTheyStart)
{
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_EQ(first.width, kWidth);
    ASSERT_EQ(first.height, kHeight);
    EXPECT_EQ(window.Geometry(), (Box{0, 0, kWidth - 1, kHeight - 1}));

    const std::vector<Rgb> colours = Colours(first);
    const std::string seen = ColoursSeen(first);
    EXPECT_EQ(colours.size(), 4u) << seen;
    for (Rgb c : {kBackground, kTarget, kTrap, kInk}) {
        EXPECT_NE(std::find(colours.begin(), colours.end(), c), colours.end()) << ToString(c) << " missing: " << seen;
    }

    struct Case {
        const char *name;
        Rgb colour;
        Box box;
    };
    for (const Case &c : {Case{"target", kTarget, BlockAt(kTargetStart)}, Case{"trap", kTrap, BlockAt(kTrapStart)}}) {
        const auto corner = BlockCorner(first, c.colour, kBlockSize);
        const auto bounds = Bounds(first, c.colour);
        ASSERT_TRUE(bounds) << c.name;
        EXPECT_EQ(*bounds, c.box) << c.name;
        EXPECT_TRUE(corner) << c.name << " is not a whole solid block";
    }

    const ScoreLine s = ReadScoreLine(first);
    ASSERT_TRUE(s.label && s.value && s.rows);
    EXPECT_EQ(*s.label, kLabel);
    EXPECT_EQ(*s.value, kDigit);
    EXPECT_GE(s.rows->first, kTextY) << ToString(*s.rows);
    EXPECT_LE(s.rows->last, kTextY + kTextSize - 1) << ToString(*s.rows);
}

//------------------------------------------------------------------------------------
// Clicks on the target
//------------------------------------------------------------------------------------
using TargetClick = GameOnDisplay;
using TargetClickRliteOnly = GameOnDisplay;

TEST_F(TargetClick, HeldAcrossAFrameScores)
{
    ASSERT_NO_FATAL_FAILURE(Launch());
    ExpectTargetHitScoresOne([](Window &w, int x, int y) { w.Click(x, y); });
    ExpectCleanExit();
}

// raylib 5.0 loses a press and release that fall between two frames.
TEST_F(TargetClickRliteOnly, PressAndReleaseBackToBackScores)
{
    ASSERT_NO_FATAL_FAILURE(Launch());
    ExpectTargetHitScoresOne([](Window &w, int x, int y) { w.QuickClick(x, y); });
    ExpectCleanExit();
}

//------------------------------------------------------------------------------------
// The ways the game ends
//------------------------------------------------------------------------------------
struct Ending {
    const char *name;
    std::function<void(Window &)> act;
};

void PrintTo(const Ending &e, std::ostream *os) { *os << e.name; }

class GameEnds : public GameOnDisplay, public ::testing::WithParamInterface<Ending> {};

TEST_P(GameEnds, WithStatusZero)
{
    ASSERT_NO_FATAL_FAILURE(Launch());
    GetParam().act(window);
    EXPECT_EQ(session.Ended(), "");
}

INSTANTIATE_TEST_SUITE_P(Display, GameEnds,
                         ::testing::Values(Ending{"Escape", [](Window &w) { w.KeyTap(XK_Escape); }},
                                           Ending{"CloseButton", [](Window &w) { w.SendClose(); }}),
                         [](const ::testing::TestParamInfo<Ending> &p) { return p.param.name; });

//------------------------------------------------------------------------------------
// No window to be had
//------------------------------------------------------------------------------------

// A display number with no server behind it.
std::string UnusedDisplay()
{
    for (int n = 917; n < 1000; ++n) {
        struct stat st;
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
        if (stat(socket.c_str(), &st) != 0 && stat(lock.c_str(), &st) != 0) return ":" + std::to_string(n);
    }
    return ":999";
}

void ExpectFailsCleanly(const ExitStatus &status, const std::string &output)
{
    EXPECT_TRUE(status.exited) << status.Describe() << "\n" << output;
    EXPECT_NE(status.code, 0) << output;
    EXPECT_FALSE(status.coreDumped);
    EXPECT_FALSE(support::LinesStarting(output, "ERROR: DISPLAY: ").empty()) << output;
    EXPECT_EQ(SanitizerReport(output), "") << output;
}

struct NoDisplayCase {
    const char *name;
    std::function<std::string()> display;  // empty: DISPLAY unset
};

void PrintTo(const NoDisplayCase &c, std::ostream *os) { *os << c.name; }

class NoDisplayRliteOnly : public ::testing::TestWithParam<NoDisplayCase> {};

// raylib 5.0 goes on without a window and crashes in its first GL call.
TEST_P(NoDisplayRliteOnly, ExitsNonZeroWithTheMessage)
{
    Process game;
    ASSERT_TRUE(game.Start(GameCommand(kGame, GetParam().display()))) << game.Error();
    const ExitStatus status = game.Wait(kExitBound);
    const std::string output = game.Output();
    EXPECT_FALSE(support::LinesStarting(output, "ERROR: DISPLAY: No window could be opened").empty()) << output;
    ExpectFailsCleanly(status, output);
}

INSTANTIATE_TEST_SUITE_P(Display, NoDisplayRliteOnly,
                         ::testing::Values(NoDisplayCase{"Unset", [] { return std::string(); }},
                                           NoDisplayCase{"NoServer", UnusedDisplay}),
                         [](const ::testing::TestParamInfo<NoDisplayCase> &p) { return p.param.name; });

// Mesa told to offer OpenGL 3.0 refuses the 3.3 core context: the game must
// say so and stop, not draw without a context.
TEST(NoCoreProfileRliteOnly, ExitsNonZeroWithTheMessage)
{
    XServer server;
    ASSERT_TRUE(server.Start()) << server.Error();
    Command command = GameCommand(kGame, server.Display());
    command.env.emplace_back("MESA_GL_VERSION_OVERRIDE", "3.0");
    Process game;
    ASSERT_TRUE(game.Start(command)) << game.Error();
    const ExitStatus status = game.Wait(kExitBound);
    const std::string output = game.Output();
    ExpectFailsCleanly(status, output);
    EXPECT_NE(output.find("3.3 core profile"), std::string::npos) << output;
}

//------------------------------------------------------------------------------------
// The software back-end and the GL back-end draw the same frame
//------------------------------------------------------------------------------------
using SoftMatchesGlRliteOnly = GameOnDisplay;

TEST_F(SoftMatchesGlRliteOnly, FirstFrameIsIdenticalPixelForPixel)
{
    const Image soft = play::FirstFrame();
    ASSERT_EQ(soft.rgba.size(), static_cast<size_t>(kWidth) * kHeight * 4);

    ASSERT_NO_FATAL_FAILURE(Launch());
    EXPECT_EQ(FirstDifference(soft, first), "") << "software and window";
}

//------------------------------------------------------------------------------------
// The rules hold when the player is rough with the window
//------------------------------------------------------------------------------------
using RoughPlay = GameOnDisplay;

TEST_F(RoughPlay, IconifiedAndRestoredStillScores)
{
    ASSERT_NO_FATAL_FAILURE(Launch());
    window.Iconify();
    ASSERT_TRUE(window.Grab().Empty()) << "the window is still mapped";
    // Long enough for the game to notice and settle into waiting.
    std::this_thread::sleep_for(Ms(500));
    ASSERT_TRUE(game.Running()) << game.Output();
    window.Restore();
    Image restored;
    ASSERT_TRUE(window.WaitFor(LooksLikeFrame, kSettleBound, &restored)) << "nothing drawn after restoring";
    EXPECT_EQ(Bounds(restored, kTarget), Bounds(first, kTarget));
    ExpectTargetHitScoresOne([](Window &w, int x, int y) { w.Click(x, y); });
    ExpectCleanExit();
}

// On a screen larger than the window the pointer can leave it. Clicks
// outside do nothing, and a drag out to negative and too-large coordinates
// does nothing: the blocks stay, and the next target hit scores 1 from 0.
// Events are handled in order, so that hit also shows that everything before
// it was seen.
void GameOnDisplay::LaunchOnLargerScreen()
{
    XServer::Options big;
    big.screen = "1600x900x24";
    ASSERT_NO_FATAL_FAILURE(Launch(big));
    const Box g = window.Geometry();
    ASSERT_GT(g.left, 0) << "the window fills the screen: " << g;
    ASSERT_GT(g.top, 0) << "the window fills the screen: " << g;
    outside = {{-g.left / 2, -g.top / 2}, {kWidth + 10, 300}, {600, kHeight + 10}, {-10, kHeight / 2}};
}

void GameOnDisplay::ExpectUnchanged(const char *what)
{
    ASSERT_TRUE(window.Settle(kSettleBound)) << what << ": the game stopped running";  // it has seen all we sent
    const Image now = window.Grab();
    EXPECT_EQ(Bounds(now, kTarget), Bounds(first, kTarget)) << what;
    EXPECT_EQ(Bounds(now, kTrap), Bounds(first, kTrap)) << what;
    EXPECT_TRUE(ValueInk(now) == ValueInk(first)) << what << ": the score is not 0";
}

TEST_F(RoughPlay, ClicksAndADragOutsideTheWindowChangeNothing)
{
    ASSERT_NO_FATAL_FAILURE(LaunchOnLargerScreen());

    // Clicks beside, above and below the window, each held across a frame.
    for (int round = 0; round < 3; ++round) {
        for (const auto &p : outside) window.Click(p.first, p.second);
    }
    ASSERT_NO_FATAL_FAILURE(ExpectUnchanged("clicks outside the window"));

    // A press on empty ground, dragged out past every edge, released outside.
    window.MoveTo(100, 650);
    window.ButtonDown();
    ASSERT_TRUE(window.Settle(kSettleBound));
    for (const auto &p : outside) {
        window.MoveTo(p.first, p.second);
        ASSERT_TRUE(window.Settle(kSettleBound));
    }
    window.ButtonUp();
    ASSERT_NO_FATAL_FAILURE(ExpectUnchanged("a drag out of the window"));

    ExpectTargetHitScoresOne([](Window &w, int x, int y) { w.Click(x, y); });
    ExpectCleanExit();
}

using RoughPlayRliteOnly = GameOnDisplay;

// Storms of press and release pairs inside one frame, which count only
// through rlite's press latch: hundreds outside the window do nothing, and
// fifty on the target right after a present score once, not 50 times.
// The game is stopped while the storm on the target is sent, so that all of
// it reaches one frame: read in two, a second press at the same spot may
// rightly hit the target in its new place, and a game without the latch
// could see the button still down. Fifty, because a stopped reader's socket
// holds only about 270 of the server's small writes; the rest would come
// in a later read.
TEST_F(RoughPlayRliteOnly, ClickStormsKeepTheRules)
{
    ASSERT_NO_FATAL_FAILURE(LaunchOnLargerScreen());
    for (int i = 0; i < 400; ++i) {
        window.QuickClick(outside[i % 4].first, outside[i % 4].second);
        if (i % 20 == 19) std::this_thread::sleep_for(Ms(20));
    }
    ASSERT_NO_FATAL_FAILURE(ExpectUnchanged("clicks outside the window"));

    auto storm = [this](Window &w, int x, int y) {
        w.Settle(kSettleBound, 1);
        ASSERT_TRUE(game.Stop(kSettleBound)) << "the game did not stop";
        w.QuickClick(x, y, 1, 50);
        game.Continue();
    };
    ExpectTargetHitScoresOne(storm);
    ExpectCleanExit();
}

}  // namespace
