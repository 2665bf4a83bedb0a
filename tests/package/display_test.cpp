// Under a private Xvfb: the game installed into the temporary prefix runs, its
// window is the one its launcher entry names, and it quits cleanly; and
// `make demo`'s driver leaves captures that decode and show the score it
// played up.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>

#include "capture.h"
#include "desktop_entry.h"
#include "game_picture.h"
#include "game_session.h"
#include "window_manager.h"
#include "image_file.h"
#include "scratch_dir.h"
#include "shell.h"

namespace fs = std::filesystem;

namespace {

const fs::path kPrefix = VOSSAMIR_TEST_PREFIX;


}  // namespace

namespace {

// The installed game, started from the temporary prefix.
support::GameSession::Options InstalledGame()
{
    support::GameSession::Options options;
    options.binary = (kPrefix / "bin/vossamir").string();
    options.workDir = kPrefix.string();
    return options;
}

}  // namespace

// A dock ties the running window to its launcher by WM_CLASS's class against
// StartupWMClass.
TEST(InstalledGameDisplay, OpensTheWindowItsLauncherNamesAndExitsZeroOnEscape)
{
    support::GameSession session;
    ASSERT_TRUE(session.Start(InstalledGame())) << session.Error();
    support::Window &window = session.window;
    const support::Box geometry = window.Geometry();
    EXPECT_EQ(geometry.Width(), support::picture::kWidth);
    EXPECT_EQ(geometry.Height(), support::picture::kHeight);
    const std::string startupClass = pkg::DesktopKeys(pkg::DesktopEntryPath(kPrefix))["StartupWMClass"];
    EXPECT_NE(startupClass, "") << "the installed launcher entry has no StartupWMClass";
    EXPECT_EQ(support::WmClass(window), startupClass) << "the window's WM_CLASS";

    window.KeyTap(XK_Escape);
    EXPECT_EQ(session.Ended(), "");
}

// rlite's choice: the instance part of WM_CLASS is the program's name, as X
// expects; raylib 5.0's GLFW takes it from the window's title.
TEST(InstalledGameDisplayRliteOnly, WindowsInstanceIsTheProgramsName)
{
    support::GameSession session;
    const support::GameSession::Options options = InstalledGame();
    ASSERT_TRUE(session.Start(options)) << session.Error();
    EXPECT_EQ(support::WmInstance(session.window), options.binary.substr(options.binary.rfind('/') + 1))
        << "the instance part of the window's WM_CLASS";

    session.window.KeyTap(XK_Escape);
    EXPECT_EQ(session.Ended(), "");
}

// One run of `make demo`'s driver in a fresh folder, with what its GIF held.
class DemoRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(scratch.Path().empty());
        dir = scratch.Path();
        const pkg::Result demo = pkg::Shell(pkg::Quote(VOSSAMIR_DEMO) + " " + pkg::Quote(VOSSAMIR_GAME) + " " +
                                            pkg::Quote(dir.string()));
        ASSERT_EQ(demo.status, 0) << demo.output << "(captures in " << dir << ")";
        for (const std::string &line : pkg::Lines(demo.output)) {
            const fs::path p = line;
            if (p.extension() == ".gif") gifs.push_back(p);
            if (p.extension() == ".png") pngs.push_back(p);
        }
        ASSERT_EQ(gifs.size(), 1u) << "the demo should print the paths it leaves:\n" << demo.output;
        ASSERT_EQ(pngs.size(), 1u) << demo.output;
        const support::Gif gif = support::ReadGif(gifs[0], [&](int, const support::Image &picture, int delay) {
            if (frames++ == 0) {
                EXPECT_EQ(picture.width, support::picture::kWidth);
                EXPECT_EQ(picture.height, support::picture::kHeight);
                zero = support::picture::ValueInk(picture);
                firstValue = support::picture::ReadScoreLine(picture).value;
            } else if (support::picture::ValueInk(picture) != zero) {
                ++framesOffZero;
            }
            if (delay != rl::kGifDelay) ++badDelays;
            last = support::picture::ValueInk(picture);
        });
        ASSERT_TRUE(gif.ok) << gif.error;
    }

    void TearDown() override
    {
        if (HasFailure()) scratch.Keep();  // a failure leaves the captures to look at
    }

    support::ScratchDir scratch{"vossamir-demo"};
    fs::path dir;
    std::vector<fs::path> gifs, pngs;
    int frames = 0, badDelays = 0, framesOffZero = 0;
    std::vector<bool> zero, last;  // the score's ink in the first and the last frame
    std::optional<support::Span> firstValue;  // the score's ink columns in the first frame
};

// The demo's GIF runs from the start, at score 0, through the hits; its
// screenshot, taken after the hits, shows a score above 0.
using DemoDisplay = DemoRun;

TEST_F(DemoDisplay, LeavesAGifOfTheRunAndAScreenshotWithAScore)
{
    EXPECT_EQ(firstValue, std::optional<support::Span>(support::picture::kDigit))
        << "the first frame should show the score 0";
    EXPECT_GT(framesOffZero, 0) << "no frame of the recording shows a score other than 0";

    const support::Png shot = support::ReadPng(pngs[0]);
    ASSERT_TRUE(shot.ok) << shot.error;
    ASSERT_EQ(shot.width, support::picture::kWidth);
    ASSERT_EQ(shot.height, support::picture::kHeight);
    const auto value = support::picture::ReadScoreLine(shot).value;
    ASSERT_TRUE(value);
    EXPECT_EQ(value->first, support::picture::kValueX);
    EXPECT_NE(support::picture::ValueInk(shot), zero) << "the screenshot shows the score 0";
}

// rlite records a frame per interval of play, each lasting one (capture.h),
// and ends a recording on the picture shown when it stops: here after the
// trap's hit, which sets the score back to 0.
using DemoDisplayRliteOnly = DemoRun;

TEST_F(DemoDisplayRliteOnly, GifPlaysAtRealSpeedAndEndsOnTheLastPicture)
{
    EXPECT_GE(frames, 2 * rl::kGifFramesPerSecond) << "a run of some seconds";
    EXPECT_EQ(badDelays, 0) << "frames should be one interval apart, to play back at real speed";
    EXPECT_EQ(last, zero) << "the last frame should show the score 0 after the trap's hit";
}
