// The score line is split between label and value in the gap the layout
// leaves (kScoreSplit). ReadScreen reads the value glyph by glyph against
// rlite's font at size 40.
#include "game_picture.h"

#include <algorithm>
#include <climits>

#include "font.h"

namespace support {

namespace picture {

// The value is found by its place alone, not by its shape, so this works for a number whose glyphs
// are unknown.
ScoreLine ReadScoreLine(const Image &frame)
{
    // Box corners are inclusive, hence the -1 on width and height.
    const Box line{0, 0, frame.width - 1, frame.height - 1};
    ScoreLine s;
    // This box ends one column before the value's begins, so no column of ink counts for both
    // parts.
    s.label = InkColumns(frame, Box{0, 0, kScoreSplit - 1, frame.height - 1}, kInk);
    s.value = InkColumns(frame, Box{kScoreSplit, 0, frame.width - 1, frame.height - 1}, kInk);
    s.rows = InkRows(frame, line, kInk);
    return s;
}

std::vector<bool> ValueInk(const Image &frame)
{
    // Up to four digits at size 40 from x = 710, on the line's rows.
    std::vector<bool> ink;
    // Both limits are clipped to the frame, so a smaller picture gives a shorter vector. Compare
    // results from frames of one size.
    for (int y = 40; y < 100 && y < frame.height; ++y) {
        for (int x = kScoreSplit; x < 830 && x < frame.width; ++x) ink.push_back(frame.At(x, y) == kInk);
    }
    return ink;
}

bool LooksLikeFrame(const Image &frame)
{
    bool background = false, ink = false, block = false;
    // Half the rows are enough: anything two or more rows high crosses a sampled one.
    for (int y = 0; y < frame.height; y += 2) {
        for (int x = 0; x < frame.width; ++x) {
            const Rgb c = frame.At(x, y);
            background |= c == kBackground;
            ink |= c == kInk;
            // Either colour will do, so a frame whose trap hides the target still passes.
            block |= c == kTarget || c == kTrap;
        }
    }
    return background && ink && block;
}


// ---- ReadScreen
namespace {

constexpr int kScale = kTextSize / rl::kFontBaseSize;

// The sides start inverted, so the first Add sets all four and an untouched Extent is empty.
struct Extent {
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    bool Empty() const { return left > right; }
    void Add(int x, int y)
    {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
    }
    // This measures the bounding box, not the filled area. A target overlapped by a trap further
    // right and down still shows its left column and top row, so it counts as whole and its corner
    // is exact.
    bool Whole() const { return !Empty() && right - left + 1 == kBlockSize && bottom - top + 1 == kBlockSize; }
};

bool Is(const uint8_t *p, Rgb c) { return p[0] == c.r && p[1] == c.g && p[2] == c.b; }

// Callers keep x below width, since a larger x would read from the next row.
bool Ink(const uint8_t *rgba, int width, int x, int y) { return Is(rgba + (y * width + x) * 4, kInk); }

// Whether the glyph of c is drawn with its top-left corner at (x, kTextY).
bool GlyphAt(const uint8_t *rgba, int width, int x, char c)
{
    const rl::Glyph &g = rl::FontGlyph(static_cast<unsigned char>(c));
    const uint8_t *atlas = rl::FontAtlas();
    for (int row = 0; row < rl::kFontBaseSize * kScale; ++row) {
        for (int col = 0; col < g.width * kScale; ++col) {
            // Dividing by kScale maps screen pixels back to font pixels: at a scale of 4, columns
            // 4 to 7 all read atlas column 1.
            const bool want = atlas[(row / kScale) * rl::FontAtlasWidth() + g.atlasX + col / kScale] != 0;
            // Stray ink rejects a glyph as surely as missing ink. The width test comes first, so a
            // glyph running off the right edge fails before its pixel is read.
            if (x + col >= width || Ink(rgba, width, x + col, kTextY + row) != want) return false;
        }
    }
    return true;
}

bool AnyInk(const uint8_t *rgba, int width, int x0, int x1)
{
    for (int x = x0; x <= x1 && x < width; ++x)
        for (int y = kTextY; y < kTextY + rl::kFontBaseSize * kScale; ++y)
            if (Ink(rgba, width, x, y)) return true;
    return false;
}

int ReadScore(const uint8_t *rgba, int width)
{
    long long value = 0;
    int digits = 0, x = kValueX;
    // A stretch of five font pixels without ink ends the number.
    while (AnyInk(rgba, width, x, x + kScale * 5 - 1)) {
        char found = 0;
        for (char c = '0'; c <= '9' && !found; ++c)
            if (GlyphAt(rgba, width, x, c)) found = c;
        // Ink that matches no digit makes the whole score unreadable, as does a tenth digit. Nine
        // digits reach at most 999999999, which fits an int.
        if (!found || ++digits > 9) return -1;
        value = value * 10 + (found - '0');
        x += rl::FontGlyph(static_cast<unsigned char>(found)).width * kScale + kScale;  // glyph, then spacing
    }
    // No digits gives -1, which keeps an absent number apart from a score of 0.
    return digits ? static_cast<int>(value) : -1;
}

}  // namespace

Screen ReadScreen(const Image &frame)
{
    const uint8_t *rgba = frame.rgba.data();
    const int width = frame.width, height = frame.height;
    Extent blue, red;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The cast comes before the multiplication, so the offset is not computed in int.
            const uint8_t *p = rgba + (static_cast<size_t>(y) * width + x) * 4;
            if (Is(p, kTarget)) blue.Add(x, y);
            if (Is(p, kTrap)) red.Add(x, y);
        }
    }
    Screen s{};
    s.trap = red.Whole() ? Block{Block::kWhole, red.left, red.top} : Block{Block::kCut, 0, 0};
    if (blue.Whole()) {
        s.target = Block{Block::kWhole, blue.left, blue.top};
    } else {
        // The trap may hide part of the target, or all of it.
        const bool near = !red.Empty() && (blue.Empty() || (blue.left < red.right + kBlockSize && red.left < blue.right + kBlockSize &&
                                                            blue.top < red.bottom + kBlockSize && red.top < blue.bottom + kBlockSize));
        // What is left of the target counts as covered when it lies within a block's size of the
        // trap on both axes. With no target pixels, a visible trap is taken to hide it; with
        // neither colour seen, it is cut.
        s.target = Block{near ? Block::kCovered : Block::kCut, 0, 0};
    }
    s.score = ReadScore(rgba, width);
    return s;
}

}  // namespace picture

}  // namespace support
