// The real game presents only when its picture changes: still, it presents
// nothing, yet a click shows at once, and a window that was covered and
// uncovered shows the game's picture again.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <string>

#include "game_picture.h"
#include "game_session.h"
#include "scratch_dir.h"

namespace {

using namespace support;
using namespace support::picture;
using Clock = std::chrono::steady_clock;

constexpr int kStillTurns = 120;  // two seconds of play

// rlite's choice: a raylib 5.0 game presents every frame, still or not.
class StillGameRliteOnly : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(scratch.Path().empty());
        GameSession::Options options;
        options.binary = VOSSAMIR_GAME;
        options.swapLog = scratch / "turns.txt";  // rlite logs its loop's turns there
        ASSERT_TRUE(session.Start(options)) << session.Error();
    }
    void TearDown() override
    {
        EXPECT_EQ(session.End(), "");
        if (HasFailure()) std::cerr << "game output:\n" << game.Output() << "\n";
    }

    ScratchDir scratch{"vossamir-still"};
    GameSession session;
    Process &game = session.game;
    Window &window = session.window;
    const Image &first = session.first;
};

// Once settled, two seconds of play present nothing. A click then shows in
// the first present after it, and the score in the next. When the hit's new
// trap lands on the pointer (one hit in eighty) the score stays 0, but the
// trap's move of the target shows in that next frame instead: two presents
// either way.
TEST_F(StillGameRliteOnly, PresentsNothingYetAClickShowsWithinTwoFrames)
{
    ASSERT_TRUE(session.WaitStill()) << "the game never settled into presenting nothing";
    EXPECT_EQ(session.StaysStill(kStillTurns), "");

    const Image before = window.Grab();
    const auto at = PixelOf(before, kTarget);
    ASSERT_TRUE(at);
    const int presented = window.Frames();
    const Clock::time_point clicked = Clock::now();
    window.QuickClick(at->first, at->second);
    ASSERT_TRUE(window.WaitFramesSince(presented, 1, kSettleBound)) << "the click presented nothing";
    RecordProperty("ms_to_first_present",
                   std::to_string(std::chrono::duration<double, std::milli>(Clock::now() - clicked).count()));
    const Image hit = window.Grab();
    EXPECT_NE(Bounds(hit, kTarget), Bounds(before, kTarget)) << "the first present does not show the hit";
    EXPECT_NE(Bounds(hit, kTrap), Bounds(before, kTrap)) << "the first present does not show the hit";

    auto scoredOne = [](const Image &img) { return ReadScoreLine(img).value == std::optional<Span>(kOne); };
    Image after;
    const bool one = window.WaitFor(scoredOne, Ms(3000), &after);
    const std::optional<Span> value = ReadScoreLine(after).value;
    ASSERT_TRUE(one || value == std::optional<Span>(kDigit)) << "the score line is unreadable";
    EXPECT_EQ(window.Frames() - presented, 2) << "presents after the click";
}

// Without a compositor, covering a window loses its pixels; the game is told
// by an expose and presents its picture again, though nothing in it changed.
TEST_F(StillGameRliteOnly, CoveredAndUncoveredShowsThePictureAgain)
{
    window.Cover(Rgb{255, 0, 255});
    // What a covered window's pixels read as depends on the server; they are not the game's.
    const int cx = kWidth / 2, cy = kHeight / 2;
    auto covered = [&](const Image &img) { return img.At(cx, cy) != first.At(cx, cy); };
    ASSERT_TRUE(window.WaitFor(covered, kSettleBound)) << "the game's pixels still show under the cover";

    window.Uncover();
    auto same = [&](const Image &img) { return img.rgba == first.rgba; };
    Image shown;
    EXPECT_TRUE(window.WaitFor(same, kSettleBound, &shown))
        << "the uncovered window does not show the game's picture; colours at its centre: "
        << ToString(shown.At(cx, cy));
}

}  // namespace
