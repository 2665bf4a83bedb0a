// Under a private Xvfb: the game installed into the temporary prefix runs and
// quits cleanly, and `make demo`'s driver leaves captures that decode and show
// the score it played up.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "harness.h"
#include "image.h"
#include "shell.h"

namespace fs = std::filesystem;

namespace {

const fs::path kPrefix = VOSSAMIR_TEST_PREFIX;

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

TEST(InstalledGameDisplay, OpensItsWindowAndExitsZeroOnEscape)
{
    xh::XServer server;
    ASSERT_TRUE(server.Start()) << server.Error();
    xh::Process game;
    xh::Command command = xh::GameCommand((kPrefix / "bin/vossamir").string(), server.Display());
    command.workDir = kPrefix.string();
    ASSERT_TRUE(game.Start(command)) << game.Error();

    xh::Window window;
    ASSERT_TRUE(window.Open(server.Display()));
    ASSERT_TRUE(window.Find(xh::game::kTitle, xh::Ms(20000))) << game.Output();
    const xh::Box geometry = window.Geometry();
    EXPECT_EQ(geometry.Width(), xh::game::kWidth);
    EXPECT_EQ(geometry.Height(), xh::game::kHeight);
    EXPECT_TRUE(window.WaitFor(xh::game::LooksLikeFrame, xh::Ms(20000))) << "no game frame was drawn";

    window.KeyTap(XK_Escape);
    window.Close();
    const xh::ExitStatus status = game.Wait(xh::Ms(20000));
    EXPECT_TRUE(status.exited && status.code == 0) << status.Describe() << "\n" << game.Output();
}

// One run of `make demo`'s driver in a fresh folder, with what its GIF held.
class DemoRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string dirTemplate = (fs::temp_directory_path() / "vossamir-demo-XXXXXX").string();
        ASSERT_NE(mkdtemp(dirTemplate.data()), nullptr);
        dir = dirTemplate;
        const pkg::Result demo = pkg::Shell(pkg::Quote(VOSSAMIR_DEMO) + " " + pkg::Quote(VOSSAMIR_GAME) + " " +
                                            pkg::Quote(dir.string()));
        ASSERT_EQ(demo.status, 0) << demo.output << "(captures in " << dir << ")";
        for (const std::string &line : Lines(demo.output)) {
            const fs::path p = line;
            if (p.extension() == ".gif") gifs.push_back(p);
            if (p.extension() == ".png") pngs.push_back(p);
        }
        ASSERT_EQ(gifs.size(), 1u) << "the demo should print the paths it leaves:\n" << demo.output;
        ASSERT_EQ(pngs.size(), 1u) << demo.output;
        const std::string gifError = pkg::ReadGif(gifs[0], [&](const pkg::Image &picture, int delay) {
            if (frames++ == 0) {
                EXPECT_EQ(picture.width, 1280);
                EXPECT_EQ(picture.height, 720);
                zero = pkg::ScoreInk(picture);
                firstColumns = pkg::ScoreInkColumns(picture);
            } else if (pkg::ScoreInk(picture) != zero) {
                ++framesOffZero;
            }
            if (delay != 10) ++badDelays;
            last = pkg::ScoreInk(picture);
        });
        ASSERT_EQ(gifError, "") << gifs[0];
    }

    void TearDown() override
    {
        if (!HasFailure() && !dir.empty()) fs::remove_all(dir);  // a failure leaves the captures to look at
    }

    fs::path dir;
    std::vector<fs::path> gifs, pngs;
    int frames = 0, badDelays = 0, framesOffZero = 0;
    std::vector<bool> zero, last;  // the score's ink in the first and the last frame
    std::pair<int, int> firstColumns;
};

// The demo's GIF runs from the start, at score 0, through the hits to the
// trap's hit at the end, which sets the score back to 0; its screenshot,
// taken after the hits, shows a score above 0.
using DemoDisplay = DemoRun;

TEST_F(DemoDisplay, LeavesAGifOfTheRunAndAScreenshotWithAScore)
{
    EXPECT_EQ(firstColumns, std::make_pair(710, 729)) << "the first frame should show the score 0";
    EXPECT_GT(framesOffZero, 0) << "no frame of the recording shows a score other than 0";
    EXPECT_EQ(last, zero) << "the last frame should show the score 0 after the trap's hit";

    pkg::Image shot;
    ASSERT_EQ(pkg::ReadPng(pngs[0], &shot), "") << pngs[0];
    ASSERT_EQ(shot.width, 1280);
    ASSERT_EQ(shot.height, 720);
    EXPECT_EQ(pkg::ScoreInkColumns(shot).first, 710);
    EXPECT_NE(pkg::ScoreInk(shot), zero) << "the screenshot shows the score 0";
}

// rlite records a frame every 1/10 s of play with a 10 cs delay.
using DemoDisplayRliteOnly = DemoRun;

TEST_F(DemoDisplayRliteOnly, GifPlaysAtRealSpeed)
{
    EXPECT_GE(frames, 20) << "a run of some seconds at 10 frames a second";
    EXPECT_EQ(badDelays, 0) << "frames should be 10 cs apart, to play back at real speed";
}
