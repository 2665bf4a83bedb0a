// The game's rules, driven through its real main on the software back-end.
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "font.h"
#include "game_support.h"

namespace {

using namespace support::picture;
using play::Is;
using Position = Place;

Position Target() { return {randPosX, randPosY}; }
Position Trap() { return {bRandPosX, bRandPosY}; }

// The score line's text drawn from (x, kTextY), read back from the batch's
// runs of ink: the ink is laid on the font's grid (a cell a font pixel) and
// matched glyph by glyph against the atlas, a blank cell column after each.
// `used` counts the quads read.
constexpr int kCell = kTextSize / rl::kFontBaseSize;

std::string DrawnText(const rl::Batch &batch, int x0, int x1, size_t *used = nullptr)
{
    const int columns = (x1 - x0) / kCell;
    std::vector<std::vector<bool>> ink(rl::kFontBaseSize, std::vector<bool>(columns + 8));
    for (const rl::Quad &q : batch.quads) {
        if (!Is(q.color, kInk) || q.x < x0 || q.x >= x1) continue;
        const int row = (static_cast<int>(q.y) - kTextY) / kCell, first = (static_cast<int>(q.x) - x0) / kCell;
        if (row < 0 || row >= rl::kFontBaseSize) continue;
        for (int c = first; c < first + static_cast<int>(q.w) / kCell && c < columns; ++c) ink[row][c] = true;
        if (used) ++*used;
    }
    auto matches = [&](const rl::Glyph &g, int at) {
        const int atlasW = rl::FontAtlasWidth();
        for (int row = 0; row < rl::kFontBaseSize; ++row) {
            for (int c = 0; c <= g.width; ++c) {
                const bool want = c < g.width && rl::FontAtlas()[row * atlasW + g.atlasX + c] != 0;
                if (ink[row][at + c] != want) return false;
            }
        }
        return true;
    };
    const int spaceAdvance = rl::FontGlyph(' ').width + 1;
    std::string text;
    int blank = 0;  // blank columns since the last glyph: each space brings spaceAdvance
    for (int at = 0; at < columns;) {
        int found = 0;
        for (int c = '!'; c <= '~' && !found; ++c) {
            if (matches(rl::FontGlyph(static_cast<unsigned char>(c)), at)) found = c;
        }
        if (!found) {
            ++at, ++blank;
            continue;
        }
        if (!text.empty()) text.append(blank / spaceAdvance, ' ');
        text += static_cast<char>(found);
        at += rl::FontGlyph(static_cast<unsigned char>(found)).width + 1;
        blank = 0;
    }
    return text;
}

// The number drawn in a frame, right of the label.
std::string DrawnNumber(const rl::Batch &batch) { return DrawnText(batch, kValueX, kWidth); }

class Game : public ::testing::Test {
protected:
    void SetUp() override { play::Reset(); }
};

TEST_F(Game, FirstFrameDrawsBothBlocksAndTheScoreLine)
{
    rl::Batch first;
    std::vector<uint8_t> pixels;
    ASSERT_EQ(play::Run(1, [&](int) {
        first = rl::soft::LastBatch();
        pixels = rl::soft::Front();
    }), 0);

    EXPECT_TRUE(Is(first.clearColor, kBackground));
    ASSERT_GT(first.quads.size(), 2u);  // two blocks and the score line's runs of ink
    const rl::Quad *blue = play::FindQuad(first, kTarget), *red = play::FindQuad(first, kTrap);
    ASSERT_NE(blue, nullptr);
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(blue->x, kTargetStart.x); EXPECT_EQ(blue->y, kTargetStart.y);
    EXPECT_EQ(blue->w, kBlockSize); EXPECT_EQ(blue->h, kBlockSize);
    EXPECT_EQ(red->x, kTrapStart.x); EXPECT_EQ(red->y, kTrapStart.y);
    EXPECT_EQ(red->w, kBlockSize); EXPECT_EQ(red->h, kBlockSize);
    for (const rl::Quad &q : first.quads) {
        if (&q == blue || &q == red) continue;
        EXPECT_GE(q.y, kTextY);
        EXPECT_LT(q.y, kTextY + kTextSize);
        EXPECT_EQ(q.h, kCell);
        EXPECT_TRUE(Is(q.color, kInk));
    }
    size_t used = 0;
    EXPECT_EQ(DrawnText(first, kLabelX, kValueX, &used), "Score =");
    EXPECT_EQ(DrawnText(first, kValueX, kWidth, &used), "0");
    EXPECT_EQ(used, first.quads.size() - 2) << "ink beyond the score line";

    // Exactly four colours, each block's pixels exactly where it stands.
    std::set<uint32_t> colours;
    const int w = kWidth;
    for (size_t i = 0; i < pixels.size(); i += 4)
        colours.insert(pixels[i] << 24 | pixels[i + 1] << 16 | pixels[i + 2] << 8 | pixels[i + 3]);
    EXPECT_EQ(colours.size(), 4u);
    auto at = [&](int x, int y) {
        const uint8_t *p = &pixels[(static_cast<size_t>(y) * w + x) * 4];
        return Color{p[0], p[1], p[2], p[3]};
    };
    const Position t = kTargetStart, r = kTrapStart;
    const int last = kBlockSize - 1;
    for (int y = t.y - 10; y < t.y + kBlockSize + 10; ++y)
        for (int x = t.x - 10; x < t.x + kBlockSize + 10; ++x)
            ASSERT_EQ(Is(at(x, y), kTarget), x >= t.x && x <= t.x + last && y >= t.y && y <= t.y + last) << x << "," << y;
    EXPECT_TRUE(Is(at(r.x, r.y), kTrap));
    EXPECT_TRUE(Is(at(r.x + last, r.y + last), kTrap));
    EXPECT_TRUE(Is(at(r.x + kBlockSize, r.y + last), kBackground));
    EXPECT_TRUE(Is(at(r.x - 1, r.y), kBackground));
}

// The target stands at the origin, so that a cursor anywhere near (0, 0)
// taken for a press would score and move it.
TEST_F(Game, FirstFrameSeesTheCursorAtTheOriginAndNoPress)
{
    randPosX = randPosY = 0;
    int scoreAfterFirst = -1;
    Position targetAfterFirst{-1, -1};
    play::Run(1, [&](int) {
        scoreAfterFirst = score;
        targetAfterFirst = Target();
    });
    EXPECT_EQ(movX, 0);
    EXPECT_EQ(movY, 0);
    EXPECT_EQ(scoreAfterFirst, 0);
    EXPECT_EQ(targetAfterFirst, (Position{0, 0}));
}

TEST_F(Game, ScoreIsShownOneFrameAfterTheHit)
{
    std::vector<std::string> shown;
    std::vector<int> scores;
    play::Run(3, [&](int presented) {
        shown.push_back(DrawnNumber(rl::soft::LastBatch()));
        scores.push_back(score);
        if (presented == 1) play::Click(kTargetStart.x + 10, kTargetStart.y + 10);
    });
    EXPECT_EQ(scores, (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(shown, (std::vector<std::string>{"0", "0", "1"}));
}

TEST_F(Game, LongScoresAreCutToNineCharacters)
{
    struct Case { int score; const char *shown; } cases[] = {
        {123456789, "123456789"},
        {1234567890, "123456789"},
        {-123456789, "-12345678"},
    };
    for (const Case &c : cases) {
        play::Reset();
        score = c.score;
        std::string shown;
        play::Run(1, [&](int) { shown = scoreText; });
        EXPECT_EQ(shown, c.shown) << c.score;
    }
}

// Both blocks' hit windows reach kHitReach pixels left of and above the
// block and end at its last pixel, past the window's top-left corner too.
TEST_F(Game, HitWindowEdges)
{
    constexpr Position kStart{-1, -1};  // where the block starts
    constexpr int in = kHitReach, out = kHitReach + 1;
    struct Case { bool target; Position at; int dx, dy; bool hit; } cases[] = {
        {true, kStart, -in, -in, true},  {true, kStart, -out, 0, false},  {true, kStart, 0, -out, false},
        {true, kStart, in, in, true},    {true, kStart, out, 0, false},   {true, kStart, 0, out, false},
        {true, kStart, -in, in, true},   {true, kStart, in, -in, true},
        {false, kStart, -in, -in, true}, {false, kStart, -out, 0, false}, {false, kStart, 0, -out, false},
        {false, kStart, in, in, true},   {false, kStart, out, 0, false},  {false, kStart, 0, out, false},
        {false, kStart, -in, in, true},  {false, kStart, in, -in, true},
        {true, {0, 0}, -in, -in, true},
    };
    for (const Case &c : cases) {
        play::Reset();
        score = 5;
        if (c.at != kStart) (c.target ? randPosX : bRandPosX) = c.at.x, (c.target ? randPosY : bRandPosY) = c.at.y;
        const Position own = c.target ? Target() : Trap();
        const Position otherBefore = c.target ? Trap() : Target();
        play::Run(2, [&](int presented) {
            if (presented == 1) play::Click(own.x + c.dx, own.y + c.dy);
        });
        const int expected = !c.hit ? 5 : c.target ? 6 : 0;
        const Position otherAfter = c.target ? Trap() : Target();
        const std::string what = std::string(c.target ? "target" : "trap") + " at " + std::to_string(own.x) + "," +
                                 std::to_string(own.y) + " " + std::to_string(c.dx) + "," + std::to_string(c.dy);
        EXPECT_EQ(score, expected) << what;
        EXPECT_EQ(otherAfter == otherBefore, !c.hit) << what;
    }
}

// A target hit moves the trap; the trap is then tested at its new place with
// the same click, and a hit there resets the score in the same frame.
TEST_F(Game, TargetHitThenTrapHitAtItsNewPlaceInOneFrame)
{
    const unsigned seed = 12345;
    srand(seed);
    int r[8];
    for (int &v : r) v = rand();
    const Position trapAfterTargetHit = play::PlaceFrom(r[2], r[3]);

    rl::Batch clickFrame;
    play::Run(3, [&](int presented) {
        if (presented == 1) {
            score = 7;
            randPosX = trapAfterTargetHit.x, randPosY = trapAfterTargetHit.y;  // cursor in both windows
            bRandPosX = 0, bRandPosY = 0;
            srand(seed);
            play::Tap(trapAfterTargetHit.x, trapAfterTargetHit.y);
        }
        if (presented == 2) clickFrame = rl::soft::LastBatch();
    });

    EXPECT_EQ(score, 0);
    EXPECT_EQ(Target(), play::PlaceFrom(r[6], r[7]));
    EXPECT_EQ(Trap(), play::PlaceFrom(r[4], r[5]));
    // In the frame of the click the target stands where its own hit put it,
    // the trap where the trap's hit put it.
    const rl::Quad *target = play::FindQuad(clickFrame, kTarget), *trap = play::FindQuad(clickFrame, kTrap);
    ASSERT_NE(target, nullptr);
    ASSERT_NE(trap, nullptr);
    EXPECT_EQ(target->x, play::PlaceFrom(r[0], r[1]).x);
    EXPECT_EQ(target->y, play::PlaceFrom(r[0], r[1]).y);
    EXPECT_EQ(trap->x, play::PlaceFrom(r[4], r[5]).x);
    EXPECT_EQ(trap->y, play::PlaceFrom(r[4], r[5]).y);
}

TEST_F(Game, HeldButtonScoresOnce)
{
    play::Run(12, [&](int presented) {
        if (presented == 1) {
            play::SeedSoTrapMisses(660, 310);
            rl::InputCursorPos(660, 310);
            rl::InputMouseButton(MOUSE_BUTTON_LEFT, true);
        }
        randPosX = 655, randPosY = 305;  // keep the target under the cursor
        bRandPosX = bRandPosY = 0;
    });
    EXPECT_EQ(score, 1);
}

TEST_F(Game, ClickAwayFromBothBlocksChangesNothing)
{
    play::Run(2, [&](int presented) {
        if (presented == 1) play::Click(100, 600);
    });
    EXPECT_EQ(score, 0);
    EXPECT_EQ(Target(), kTargetStart);
    EXPECT_EQ(Trap(), kTrapStart);
}

// Over thousands of clicks, on the blocks and anywhere else, the blocks stay
// inside the window and the score only rises by one or drops to 0.
TEST_F(Game, PositionsStayInRangeOverManyClicks)
{
    std::mt19937 pick(7);  // the test's own choices leave the game's generator alone
    auto offset = [&] { return static_cast<int>(pick() % (2 * kHitReach + 1)) - kHitReach; };
    int previous = 0, hits = 0, resets = 0;
    play::Run(3000, [&](int) {
        ASSERT_GE(randPosX, 0); ASSERT_LT(randPosX, kPlacesX);
        ASSERT_GE(randPosY, 0); ASSERT_LT(randPosY, kPlacesY);
        ASSERT_GE(bRandPosX, 0); ASSERT_LT(bRandPosX, kPlacesX);
        ASSERT_GE(bRandPosY, 0); ASSERT_LT(bRandPosY, kPlacesY);
        ASSERT_TRUE(score == previous || score == previous + 1 || score == 0);
        hits += score == previous + 1;
        resets += score == 0 && previous != 0;
        previous = score;
        switch (pick() % 4) {
        case 0: play::Tap(randPosX + offset(), randPosY + offset()); break;
        case 1: play::Tap(bRandPosX + offset(), bRandPosY + offset()); break;
        case 2: play::Tap(static_cast<int>(pick() % (kWidth + 120)) - 60, static_cast<int>(pick() % (kHeight + 120)) - 60); break;
        default: break;
        }
    });
    EXPECT_GT(hits, 100);
    EXPECT_GT(resets, 100);
}

TEST_F(Game, ReturnsZeroAfterTheWindowClosed)
{
    EXPECT_EQ(play::Run(3, nullptr), 0);
    EXPECT_FALSE(IsWindowReady());
}

using GameRliteOnly = Game;

// Mended: the generator is seeded once, before the first frame, so two hits
// within one second still move the blocks to new places.
TEST_F(GameRliteOnly, EveryHitMovesTheBlocksEvenWithinOneSecond)
{
    const unsigned seed = 99;
    srand(seed);
    int r[8];
    for (int &v : r) v = rand();
    std::vector<Position> targets;
    play::Run(3, [&](int presented) {
        if (presented == 1) srand(seed);
        if (presented > 1) targets.push_back(Target());
        play::Tap(randPosX, randPosY);
    });
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0], play::PlaceFrom(r[0], r[1]));
    EXPECT_EQ(targets[1], play::PlaceFrom(r[4], r[5]));
    EXPECT_FALSE(targets[0] == targets[1]);
    EXPECT_EQ(score, 2);
}

// Mended: a press and release between two frames is still a click.
TEST_F(GameRliteOnly, QuickClicksWithinOneFrameEachScore)
{
    play::Run(21, [&](int presented) {
        if (presented <= 20) play::Click(randPosX + 10, randPosY + 10);
    });
    EXPECT_EQ(score, 20);
}

// Mended: without a window the game says so in its exit status.
TEST_F(GameRliteOnly, ReturnsOneWhenNoWindowOpens)
{
    rl::soft::FailNextInit();
    EXPECT_EQ(play::Run(1, nullptr), 1);
    EXPECT_FALSE(IsWindowReady());
}

}  // namespace
