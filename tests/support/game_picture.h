// The game as its window shows it: its colours and layout, the score line
// read by ink extents, and the hit rule, as an oracle for what a click does.
// Only ReadScreen knows a library's glyph shapes (rlite's).
#pragma once

#include <optional>
#include <vector>

#include "pixels.h"

namespace support {

namespace picture {

constexpr const char *kTitle = "Vossamir";

// A block's top-left corner.
struct Place {
    int x, y;
    bool operator==(const Place &o) const { return x == o.x && y == o.y; }
    bool operator!=(const Place &o) const { return !(*this == o); }
};

// The numbers, from the file that the page's tests read too.
#define FACT(name, value) constexpr int name = value;
#define COLOUR(name, r, g, b) constexpr Rgb name{r, g, b};
#define PLACE(name, x, y) constexpr Place name{x, y};
#include "game_facts.inc"
#undef FACT
#undef COLOUR
#undef PLACE
static_assert(kLabelLast < kScoreSplit && kScoreSplit < kValueX, "the split lies between label and value");

// The pixels a block covers when its top-left corner is at p.
constexpr Box BlockAt(Place p) { return Box{p.x, p.y, p.x + kBlockSize - 1, p.y + kBlockSize - 1}; }

// The score line read back by its ink.
struct ScoreLine {
    std::optional<Span> label, value;  // ink columns
    std::optional<Span> rows;          // ink rows of the whole line
};
ScoreLine ReadScoreLine(const Image &frame);

// Where the score's value has ink: compared with the same picture of an
// earlier frame, it tells one value from another without knowing the glyphs.
std::vector<bool> ValueInk(const Image &frame);

// The ink columns of the value "1", of any other single digit, and of the label.
constexpr Span kOne{kValueX, kValueX + kOneWidth - 1};
constexpr Span kDigit{kValueX, kValueX + kDigitWidth - 1};
constexpr Span kLabel{kLabelX, kLabelLast};

// A complete frame of the game: background, both blocks in view and the score line.
bool LooksLikeFrame(const Image &frame);


// The game's state read back from a picture: where the blocks are and, with
// rlite's glyphs at size 40, the score's value. The trap is drawn over the
// target and the text over both, so only the trap is always whole.
struct Block {
    enum State { kWhole, kCovered, kCut } state;  // kCut: part of it lies outside the window
    int x, y;                                      // top-left corner when kWhole
};

struct Screen {
    Block target, trap;
    int score;  // -1 when the number cannot be read
};

Screen ReadScreen(const Image &frame);

// A cursor at (mx, my) hits a block whose top-left corner is at (x, y): the
// window reaches kHitReach pixels left of and above the block and ends at its
// last pixel.
inline bool InHitWindow(int mx, int my, int x, int y)
{
    const long long cx = mx, cy = my, r = kHitReach;  // a cursor far outside must not wrap
    return cx >= x - r && cx <= x + r && cy >= y - r && cy <= y + r;
}

}  // namespace picture
}  // namespace support
