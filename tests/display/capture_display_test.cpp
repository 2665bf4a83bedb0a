// Captures of the real game under its own Xvfb: the screenshot holds the
// window's own pixels (XGetImage), and in rlite the software back-end's
// frame; quick F12 taps each make one; a recording lasts the time it covered;
// a recording still running when the window closes, by Escape or by the close
// button, is finished and kept.
#include <unistd.h>

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "capture.h"
#include "game_picture.h"
#include "game_session.h"
#include "game_support.h"
#include "image_file.h"
#include "scratch_dir.h"

namespace {

using namespace support;
using namespace support::picture;

// The game in a fresh working directory on its own X server, showing its
// first frame. Until a click, that frame stays the same.
class CaptureOnDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir.Path().empty());
        GameSession::Options options;
        options.binary = VOSSAMIR_GAME;
        options.workDir = dir.Path();
        options.swapLog = turnLog;  // rlite logs its loop's turns there
        ASSERT_TRUE(session.Start(options)) << session.Error();
    }

    void TearDown() override { EXPECT_EQ(session.End(), ""); }

    support::ScratchDir dir{"vossamir-capture-display"};
    support::ScratchDir logs{"vossamir-capture-turns"};  // beside the captures, not among them
    const std::string turnLog = logs / "turns.txt";
    GameSession session;
    Process &game = session.game;
    Window &window = session.window;
    const Image &shown = session.first;  // the game's first frame, as the window showed it
};


// A capture is linked into place only when whole, so its name appearing is
// the sign that it is done.
bool WaitForFile(const std::string &path, Ms timeout)
{
    return WaitUntil([&] { return access(path.c_str(), F_OK) == 0; }, timeout);
}

TEST_F(CaptureOnDisplay, ScreenshotHoldsTheWindowsOwnPixels)
{
    window.KeyTap(XK_F12);
    ASSERT_TRUE(WaitForFile(dir / "screenshot000.png", kSaveBound)) << game.Output();
    const Image now = window.Grab();
    window.KeyTap(XK_Escape);
    EXPECT_EQ(session.Ended(), "");

    EXPECT_EQ(dir.Listing(), std::vector<std::string>{"screenshot000.png"});
    const support::Png png = support::ReadPng(dir / "screenshot000.png");
    ASSERT_TRUE(png.ok);
    ASSERT_EQ(png.width, kWidth);
    ASSERT_EQ(png.height, kHeight);
    EXPECT_EQ(FirstDifference(png, now), "") << "PNG and the window";
}

using CaptureOnDisplayRliteOnly = CaptureOnDisplay;

// Our log's sentence, and our glyphs as the software back-end draws them.
TEST_F(CaptureOnDisplayRliteOnly, ScreenshotIsLoggedAndIsTheSoftwareFrame)
{
    window.KeyTap(XK_F12);
    ASSERT_TRUE(game.WaitForOutput("INFO: CAPTURE: Screenshot saved: screenshot000.png", kSaveBound)) << game.Output();
    window.KeyTap(XK_Escape);
    EXPECT_EQ(session.Ended(), "");

    const support::Png png = support::ReadPng(dir / "screenshot000.png");
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(FirstDifference(png, play::FirstFrame()), "") << "PNG and the software back-end";
}

// A still game presents nothing, and after a present the back buffer is
// undefined: the screenshot is drawn again and still holds the window's pixels.
TEST_F(CaptureOnDisplayRliteOnly, ScreenshotWhileStillHoldsTheWindowsOwnPixels)
{
    ASSERT_TRUE(session.WaitStill()) << "the game never settled into presenting nothing";
    ASSERT_EQ(session.StaysStill(kSettledTurns), "") << "the game is not still";
    window.KeyTap(XK_F12);
    ASSERT_TRUE(WaitForFile(dir / "screenshot000.png", kSaveBound)) << game.Output();
    const Image now = window.Grab();
    window.KeyTap(XK_Escape);
    EXPECT_EQ(session.Ended(), "");

    const support::Png png = support::ReadPng(dir / "screenshot000.png");
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(FirstDifference(png, now), "") << "PNG and the window";
    EXPECT_EQ(FirstDifference(png, play::FirstFrame()), "") << "PNG and the software back-end";
}

// raylib 5.0 misses about a third of quick taps; each one counts here.

TEST_F(CaptureOnDisplayRliteOnly, QuickF12TapsEachMakeOneScreenshot)
{
    for (int i = 0; i < 5; ++i) {
        window.KeyDown(XK_F12);
        window.KeyUp(XK_F12);  // no frame in between
        const std::string name = "screenshot00" + std::to_string(i) + ".png";
        ASSERT_TRUE(game.WaitForOutput("Screenshot saved: " + name, kSaveBound)) << game.Output();
    }
    window.KeyTap(XK_Escape);
    EXPECT_EQ(session.Ended(), "");
    EXPECT_EQ(dir.Listing().size(), 5u);
    EXPECT_EQ(game.Output().find("screenshot005.png"), std::string::npos) << game.Output();
}

// The GIF plays as long as the play it covers, a stall of the loop included
// (the game stopped for a while in the middle): its delays add up to the time
// between the two Left Control + F12 presses, measured here. The span is bounded from both sides by what this test saw:
// from the start's log line to the stop's press at least, from the start's
// press to the save's log line at most; a busy machine only widens it.
TEST_F(CaptureOnDisplayRliteOnly, RecordingLastsThePlayTimeItCovered)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point startPressed = Clock::now();
    session.ToggleRecording();
    ASSERT_TRUE(game.WaitForOutput("INFO: CAPTURE: Recording started: screenrec000.gif", kSaveBound)) << game.Output();
    const Clock::time_point startLogged = Clock::now();
    // The play to be covered, with a stall of six GIF frames in it.
    std::this_thread::sleep_for(Ms(700));
    ASSERT_TRUE(game.Stop(kSettleBound)) << "the game did not stop";
    std::this_thread::sleep_for(Ms(600));
    game.Continue();
    std::this_thread::sleep_for(Ms(700));
    ASSERT_TRUE(window.Settle(kSettleBound)) << "the game stopped running";
    session.ToggleRecording();
    const Clock::time_point stopPressed = Clock::now();
    ASSERT_TRUE(game.WaitForOutput("INFO: CAPTURE: Recording saved: screenrec000.gif", kSaveBound)) << game.Output();
    const Clock::time_point saveLogged = Clock::now();

    const support::Gif gif = support::ReadGif(dir / "screenrec000.gif");
    ASSERT_TRUE(gif.ok) << gif.error;
    int centiseconds = 0;
    for (int delay : gif.delays) centiseconds += delay;
    const double played = centiseconds / 100.0;
    const double frame = 1.0 / rl::kGifFramesPerSecond;  // where the first and the last frame fall
    const double least = std::chrono::duration<double>(stopPressed - startLogged).count() - frame;
    const double most = std::chrono::duration<double>(saveLogged - startPressed).count() + frame;
    RecordProperty("played_s", std::to_string(played));
    RecordProperty("least_s", std::to_string(least));
    RecordProperty("most_s", std::to_string(most));
    EXPECT_GE(played, least) << gif.delays.size() << " frames";
    EXPECT_LE(played, most) << gif.delays.size() << " frames";
    window.KeyTap(XK_Escape);
    EXPECT_EQ(session.Ended(), "");
}

struct CloseWay {
    const char *name;
    void (*close)(Window &);
};

void PrintTo(const CloseWay &way, std::ostream *os) { *os << way.name; }

class RecordingAtCloseRliteOnly : public CaptureOnDisplay, public ::testing::WithParamInterface<CloseWay> {};

TEST_P(RecordingAtCloseRliteOnly, IsFinishedAndKept)
{
    session.ToggleRecording();
    ASSERT_TRUE(game.WaitForOutput("INFO: CAPTURE: Recording started: screenrec000.gif", kSaveBound)) << game.Output();
    // A second of play, still: GIF frames come by play time.
    ASSERT_TRUE(session.WaitTurns(kTurnsPerSecond)) << "the game's loop did not turn";
    ASSERT_TRUE(window.Settle(kSettleBound)) << "the game stopped running";
    GetParam().close(window);
    EXPECT_EQ(session.Ended(), "");

    EXPECT_NE(game.Output().find("INFO: CAPTURE: Recording saved: screenrec000.gif"), std::string::npos)
        << game.Output();
    EXPECT_EQ(dir.Listing(), std::vector<std::string>{"screenrec000.gif"});
    std::string firstDifference = "no frame";
    const support::Gif gif = support::ReadGif(dir / "screenrec000.gif", [&](int i, const support::Image &frame, int) {
        if (i == 0) firstDifference = FirstDifference(frame, shown);
    });
    ASSERT_TRUE(gif.ok) << gif.error;
    EXPECT_EQ(gif.width, kWidth);
    EXPECT_EQ(gif.height, kHeight);
    EXPECT_GE(gif.delays.size(), 5u);
    for (int delay : gif.delays) EXPECT_EQ(delay, rl::kGifDelay);
    EXPECT_EQ(firstDifference, "") << "the first frame is not the window's picture";
}

INSTANTIATE_TEST_SUITE_P(
    Ways, RecordingAtCloseRliteOnly,
    ::testing::Values(CloseWay{"Escape", [](Window &w) { w.KeyTap(XK_Escape); }},
                      CloseWay{"CloseButton", [](Window &w) { w.SendClose(); }}),
    [](const ::testing::TestParamInfo<CloseWay> &p) { return p.param.name; });

}  // namespace
