// The soak's reader of the window's picture, held against frames that the
// real game draws on the software back-end with a known state.
#include <gtest/gtest.h>

#include "game_support.h"
#include "game_picture.h"

namespace {

// One state to put into the game and what the reader should make of it. Positions are the blocks'
// left and top edges in window pixels.
struct Case {
    const char *name;
    int score, targetX, targetY, trapX, trapY;
    support::picture::Block::State target;
    int readScore;  // what the picture shows: the text holds nine characters at most
};

// Blocks are 50 pixels wide, so a trap at x 350 just touches a target at 300. At 320,320 the trap
// leaves the target's top and left edges in view and it still reads as whole; at 280,300 it hides
// the left edge and the target reads as covered. The score 2147483647 has ten digits, so the
// picture holds only 214748364.
const Case kCases[] = {
    {"the first frame", 0, support::picture::kTargetStart.x, support::picture::kTargetStart.y,
     support::picture::kTrapStart.x, support::picture::kTrapStart.y, support::picture::Block::kWhole, 0},
    {"ones are narrow", 111, 0, 0, 1230, 670, support::picture::Block::kWhole, 111},
    {"every digit", 1234567890 / 10, 1230, 0, 0, 670, support::picture::Block::kWhole, 123456789},
    {"a cut number", 2147483647, 100, 600, 900, 200, support::picture::Block::kWhole, 214748364},
    {"blocks under the score", 10, 705, 45, 760, 60, support::picture::Block::kWhole, 10},
    {"the trap over the target's middle, corners showing", 5, 300, 300, 320, 320, support::picture::Block::kWhole, 5},
    {"the trap over the target's left side", 5, 300, 300, 280, 300, support::picture::Block::kCovered, 5},
    {"the trap over all of the target", 5, 300, 300, 300, 300, support::picture::Block::kCovered, 5},
    {"the trap beside the target", 7, 300, 300, 350, 300, support::picture::Block::kWhole, 7},
    {"a target past the right edge", 7, 1240, 300, 400, 400, support::picture::Block::kCut, 7},
    {"a target above the top", 7, 600, -10, 400, 400, support::picture::Block::kCut, 7},
};

TEST(SoakScreen, ReadsTheGameBackFromItsPixels)
{
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        play::Reset();
        score = c.score;
        // Set after the reset, which would otherwise undo it, and before the single frame that
        // draws it.
        randPosX = c.targetX, randPosY = c.targetY, bRandPosX = c.trapX, bRandPosY = c.trapY;
        support::picture::Screen s{};
        ASSERT_EQ(play::Run(1, [&](int) { s = support::picture::ReadScreen(support::Image{support::picture::kWidth, support::picture::kHeight, rl::soft::Front()}); }), 0);
        EXPECT_EQ(s.score, c.readScore);
        EXPECT_EQ(s.target.state, c.target);
        // A covered or cut target is held to its state alone, with no position expected.
        if (c.target == support::picture::Block::kWhole) {
            EXPECT_EQ(s.target.x, c.targetX);
            EXPECT_EQ(s.target.y, c.targetY);
        }
        // The trap is expected whole even where the two overlap, because it lies on top of the
        // target.
        ASSERT_EQ(s.trap.state, support::picture::Block::kWhole);
        EXPECT_EQ(s.trap.x, c.trapX);
        EXPECT_EQ(s.trap.y, c.trapY);
    }
}

// A trap cut by the window's edge is out of range too.
TEST(SoakScreen, ATrapPastTheEdgeIsCut)
{
    play::Reset();
    // The table above has a whole block at x 1230, flush with the right edge; 1250 puts 20 pixels
    // of the trap outside.
    bRandPosX = 1250;
    support::picture::Screen s{};
    ASSERT_EQ(play::Run(1, [&](int) { s = support::picture::ReadScreen(support::Image{support::picture::kWidth, support::picture::kHeight, rl::soft::Front()}); }), 0);
    EXPECT_EQ(s.trap.state, support::picture::Block::kCut);
}

}  // namespace
