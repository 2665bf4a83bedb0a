// The built-in font: its glyph table and atlas, and the ink that DrawText
// leaves on the software back-end, where the score line depends on it.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "font.h"
#include "game_picture.h"
#include "raylib.h"
#include "soft.h"

namespace {

constexpr int kFirst = 32, kLast = 126;

bool Ink(int atlasX, int y) { return rl::FontAtlas()[y * rl::FontAtlasWidth() + atlasX] != 0; }

std::string Name(int c) { return "'" + std::string(1, static_cast<char>(c)) + "' (" + std::to_string(c) + ")"; }

// ---- The glyph table and the atlas -----------------------------------------

TEST(FontAtlas, IsAlphaOfZeroOrFull)
{
    ASSERT_GT(rl::FontAtlasWidth(), 0);
    const size_t n = static_cast<size_t>(rl::FontAtlasWidth()) * rl::kFontBaseSize;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t a = rl::FontAtlas()[i];
        ASSERT_TRUE(a == 0 || a == 255) << "texel " << i << " is " << int(a);
    }
}

// Cells lie inside the atlas and never overlap, and every atlas column
// belongs to some cell: no ink can lie outside a glyph's cell.
TEST(FontAtlas, CellsTileTheAtlasWithoutOverlap)
{
    std::vector<int> owner(rl::FontAtlasWidth(), -1);
    for (int c = kFirst; c <= kLast; ++c) {
        const rl::Glyph &g = rl::FontGlyph(static_cast<unsigned char>(c));
        ASSERT_GE(g.width, 1) << Name(c);
        ASSERT_LE(g.width, 7) << Name(c);
        ASSERT_GE(g.atlasX, 0) << Name(c);
        ASSERT_LE(g.atlasX + g.width, rl::FontAtlasWidth()) << Name(c);
        for (int x = g.atlasX; x < g.atlasX + g.width; ++x) {
            ASSERT_EQ(owner[x], -1) << Name(c) << " overlaps " << Name(owner[x]) << " at column " << x;
            owner[x] = c;
        }
    }
    for (int x = 0; x < rl::FontAtlasWidth(); ++x) EXPECT_NE(owner[x], -1) << "atlas column " << x << " has no glyph";
}

// Ink extents follow from widths only if every glyph inks its edge columns.
TEST(FontGlyphs, InkTouchesFirstAndLastColumn)
{
    for (int c = kFirst; c <= kLast; ++c) {
        if (c == ' ') continue;
        const rl::Glyph &g = rl::FontGlyph(static_cast<unsigned char>(c));
        bool first = false, last = false;
        for (int y = 0; y < rl::kFontBaseSize; ++y) {
            first = first || Ink(g.atlasX, y);
            last = last || Ink(g.atlasX + g.width - 1, y);
        }
        EXPECT_TRUE(first) << Name(c) << " has no ink in its first column";
        EXPECT_TRUE(last) << Name(c) << " has no ink in its last column";
    }
}

TEST(FontGlyphs, SpaceIsThreeWideAndBlank)
{
    const rl::Glyph &g = rl::FontGlyph(' ');
    EXPECT_EQ(g.width, 3);
    for (int y = 0; y < rl::kFontBaseSize; ++y)
        for (int x = g.atlasX; x < g.atlasX + g.width; ++x) EXPECT_FALSE(Ink(x, y)) << "column " << x << " row " << y;
}

TEST(FontGlyphs, WidthsTheScoreLineDependsOn)
{
    const struct {
        char c;
        int width;
    } cases[] = {
        {'S', 6}, {'c', 5}, {'o', 5}, {'r', 5}, {'e', 5}, {' ', 3}, {'=', 4},
        {'0', 5}, {'1', 2}, {'2', 5}, {'3', 5}, {'4', 5}, {'5', 5}, {'6', 5}, {'7', 5}, {'8', 5}, {'9', 5},
    };
    for (const auto &k : cases) EXPECT_EQ(rl::FontGlyph(static_cast<unsigned char>(k.c)).width, k.width) << Name(k.c);
}

// Glyphs of one kind share their top and bottom ink rows, so a line of text
// stands on one baseline.
TEST(FontGlyphs, KindsShareTopAndBottomRows)
{
    const struct {
        const char *chars;
        int top, bottom;
    } kinds[] = {
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 1, 7},  // capitals and digits
        {"bdfhiklt", 1, 7},                              // ascenders
        {"acemnorsuvwxz", 3, 7},                         // x-height
        {"gpqy", 3, 9},                                  // descenders
        {"j", 1, 9},
    };
    for (const auto &kind : kinds) {
        for (const char *p = kind.chars; *p; ++p) {
            const rl::Glyph &g = rl::FontGlyph(static_cast<unsigned char>(*p));
            int top = -1, bottom = -1;
            for (int y = 0; y < rl::kFontBaseSize; ++y)
                for (int x = g.atlasX; x < g.atlasX + g.width; ++x)
                    if (Ink(x, y)) {
                        if (top < 0) top = y;
                        bottom = y;
                    }
            EXPECT_EQ(top, kind.top) << Name(*p);
            EXPECT_EQ(bottom, kind.bottom) << Name(*p);
        }
    }
}

TEST(FontGlyphs, CharactersOutsidePrintableAsciiAreTheQuestionMark)
{
    const rl::Glyph *question = &rl::FontGlyph('?');
    for (int c : {0, 1, 10, 31, 127, 128, 200, 255}) EXPECT_EQ(&rl::FontGlyph(static_cast<unsigned char>(c)), question) << c;
    for (int c = kFirst; c <= kLast; ++c) {
        if (c != '?') {
            EXPECT_NE(&rl::FontGlyph(static_cast<unsigned char>(c)), question) << Name(c);
        }
    }
}

// ---- Drawn text on the software back-end -----------------------------------

struct Box {
    int left = -1, right = -1, top = -1, bottom = -1;
    bool Empty() const { return left < 0; }
};

// Draws one frame of text over RAYWHITE and keeps the presented picture.
class DrawnText : public ::testing::Test {
protected:
    static constexpr int kWidth = 1280, kHeight = 720;

    void SetUp() override
    {
        InitWindow(kWidth, kHeight, "font test");
        ASSERT_TRUE(IsWindowReady());
    }
    void TearDown() override { CloseWindow(); }

    void Draw(const char *text, int x, int y, int size)
    {
        BeginDrawing();
        ClearBackground(RAYWHITE);
        DrawText(text, x, y, size, BLACK);
        EndDrawing();
        picture = rl::soft::Front();
    }

    // Anything not background is ink; blending is off the point here.
    bool InkAt(int x, int y) const
    {
        const uint8_t *px = &picture[(static_cast<size_t>(y) * kWidth + x) * 4];
        return !(px[0] == 245 && px[1] == 245 && px[2] == 245);
    }

    // The ink's bounding box within columns x0..x1-1 and rows y0..y1-1.
    Box Bounds(int x0 = 0, int y0 = 0, int x1 = kWidth, int y1 = kHeight) const
    {
        Box b;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                if (!InkAt(x, y)) continue;
                if (b.Empty() || x < b.left) b.left = x;
                if (b.Empty() || x > b.right) b.right = x;
                if (b.top < 0) b.top = y;
                b.bottom = y;
            }
        return b;
    }

    std::vector<uint8_t> picture;
};

// The game's score line, where the tests' picture of the game says its ink is.
TEST_F(DrawnText, ScoreLineInkColumnsAndRows)
{
    namespace pic = support::picture;
    constexpr int value = pic::kValueX;
    const struct {
        const char *text;
        int x, left, right;
    } cases[] = {
        {"Score =", pic::kLabelX, pic::kLabel.first, pic::kLabel.last},
        {"0", value, pic::kDigit.first, pic::kDigit.last},
        {"1", value, pic::kOne.first, pic::kOne.last},
        {"999999999", value, value, value + 211},  // the widest the score text can be
        {"888888888", value, value, value + 211},
        {"123456789", value, value, value + 8 + 4 + 8 * (20 + 4) - 4 - 1},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.text);
        Draw(k.text, k.x, pic::kTextY, pic::kTextSize);
        const Box b = Bounds();
        ASSERT_FALSE(b.Empty());
        EXPECT_EQ(b.left, k.left);
        EXPECT_EQ(b.right, k.right);
        EXPECT_GE(b.top, pic::kTextY);
        EXPECT_LE(b.bottom, pic::kTextY + pic::kTextSize - 1);
        EXPECT_EQ(MeasureText(k.text, pic::kTextSize), b.right - b.left + 1);
    }
}

// Every printable glyph at several sizes, each alone in its own cell of a
// grid that tiles the window: within its cell, ink spans exactly the scaled
// width, stays in the glyph's rows, and MeasureText agrees.
TEST_F(DrawnText, EveryGlyphInkMatchesItsWidthAtEachSize)
{
    constexpr int kCellW = 80, kCellH = 60, kColumns = kWidth / kCellW, kMargin = 10;
    static_assert((kLast - kFirst) <= kColumns * (kHeight / kCellH), "the grid holds every glyph");
    for (int size : {10, 20, 40}) {
        const int scale = size / rl::kFontBaseSize;
        BeginDrawing();
        ClearBackground(RAYWHITE);
        for (int c = kFirst + 1; c <= kLast; ++c) {
            const char text[2] = {static_cast<char>(c), 0};
            const int i = c - kFirst - 1;
            DrawText(text, i % kColumns * kCellW + kMargin, i / kColumns * kCellH + kMargin, size, BLACK);
        }
        EndDrawing();
        picture = rl::soft::Front();
        for (int c = kFirst + 1; c <= kLast; ++c) {
            const char text[2] = {static_cast<char>(c), 0};
            const int i = c - kFirst - 1;
            const int x = i % kColumns * kCellW, y = i / kColumns * kCellH;
            SCOPED_TRACE(Name(c) + " at size " + std::to_string(size));
            const Box b = Bounds(x, y, x + kCellW, y + kCellH);
            ASSERT_FALSE(b.Empty());
            EXPECT_EQ(b.left, x + kMargin);
            EXPECT_EQ(b.right, x + kMargin + rl::FontGlyph(static_cast<unsigned char>(c)).width * scale - 1);
            EXPECT_GE(b.top, y + kMargin);
            EXPECT_LT(b.bottom, y + kMargin + size);
            EXPECT_EQ(MeasureText(text, size), b.right - b.left + 1);
        }
    }
}

// Nearest sampling: each atlas texel becomes a solid scale x scale block, so
// the drawn label is the atlas, enlarged, texel for texel.
TEST_F(DrawnText, ScaledGlyphsAreTheAtlasEnlarged)
{
    for (int size : {10, 30, 40}) {
        SCOPED_TRACE("size " + std::to_string(size));
        const int scale = size / rl::kFontBaseSize;
        Draw("Score = 1234567890", 20, 50, size);
        int x0 = 20, mismatches = 0;
        for (const char *p = "Score = 1234567890"; *p; ++p) {
            const rl::Glyph &g = rl::FontGlyph(static_cast<unsigned char>(*p));
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < g.width * scale; ++x)
                    mismatches += InkAt(x0 + x, 50 + y) != Ink(g.atlasX + x / scale, y / scale);
            x0 += g.width * scale + scale;
        }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST_F(DrawnText, SpaceAdvancesButDrawsNothing)
{
    Draw("   ", 100, 100, 40);
    EXPECT_TRUE(Bounds().Empty());
    EXPECT_EQ(MeasureText(" ", 10), 3);
    EXPECT_EQ(MeasureText("   ", 40), 3 * 12 + 2 * 4);

    // "o o": the second 'o' starts after o, gap, space, gap.
    Draw("o o", 100, 100, 40);
    const Box b = Bounds();
    EXPECT_EQ(b.left, 100);
    EXPECT_EQ(b.right, 100 + 20 + 4 + 12 + 4 + 20 - 1);
    for (int x = 100 + 20; x < 100 + 20 + 4 + 12 + 4; ++x)
        for (int y = 100; y < 140; ++y) ASSERT_FALSE(InkAt(x, y)) << "column " << x;
}

TEST_F(DrawnText, UnknownCharactersDrawAsTheQuestionMark)
{
    Draw("?", 300, 300, 40);
    const std::vector<uint8_t> question = picture;
    for (const char *text : {"\x01", "\x7f", "\x80", "\xff"}) {
        Draw(text, 300, 300, 40);
        EXPECT_TRUE(picture == question) << int(static_cast<unsigned char>(text[0]));
        EXPECT_EQ(MeasureText(text, 40), MeasureText("?", 40));
    }
}

TEST_F(DrawnText, SizesBelowTenDrawAtTen)
{
    Draw("Score = 0", 40, 40, 10);
    const std::vector<uint8_t> atTen = picture;
    for (int size : {0, 1, 9}) {
        Draw("Score = 0", 40, 40, size);
        EXPECT_TRUE(picture == atTen) << "size " << size;
        EXPECT_EQ(MeasureText("Score = 0", size), MeasureText("Score = 0", 10)) << "size " << size;
    }
}

}  // namespace
