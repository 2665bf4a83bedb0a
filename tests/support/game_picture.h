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
constexpr int kWidth = 1280, kHeight = 720;
constexpr int kBlockSize = 50;
constexpr Rgb kBackground{245, 245, 245};
constexpr Rgb kTarget{0, 121, 241};
constexpr Rgb kTrap{230, 41, 55};
constexpr Rgb kInk{0, 0, 0};

// Where the blocks stand when the game starts (top-left corners), and the
// range of a new place after a hit: x is rand() % kPlacesX, y rand() % kPlacesY.
struct Place {
    int x, y;
    bool operator==(const Place &o) const { return x == o.x && y == o.y; }
    bool operator!=(const Place &o) const { return !(*this == o); }
};
constexpr Place kTargetStart{650, 300};
constexpr Place kTrapStart{400, 400};
constexpr int kPlacesX = 1231, kPlacesY = 671;

// The pixels a block covers when its top-left corner is at p.
constexpr Box BlockAt(Place p) { return Box{p.x, p.y, p.x + kBlockSize - 1, p.y + kBlockSize - 1}; }

// The score line: "Score =" at (kLabelX, kTextY), the value at (kValueX,
// kTextY), both at size kTextSize.
constexpr int kLabelX = 540, kValueX = 710, kTextY = 50, kTextSize = 40;

// The score line read back by its ink.
struct ScoreLine {
    std::optional<Span> label, value;  // ink columns
    std::optional<Span> rows;          // ink rows of the whole line
};
ScoreLine ReadScoreLine(const Image &frame);

// Where the score's value has ink: compared with the same picture of an
// earlier frame, it tells one value from another without knowing the glyphs.
std::vector<bool> ValueInk(const Image &frame);

// The ink columns of the value "1" and of any other single digit.
constexpr Span kOne{kValueX, kValueX + 7};
constexpr Span kDigit{kValueX, kValueX + 19};
constexpr Span kLabel{kLabelX, 695};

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
constexpr int kHitReach = kBlockSize - 1;
inline bool InHitWindow(int mx, int my, int x, int y)
{
    const long long cx = mx, cy = my, r = kHitReach;  // a cursor far outside must not wrap
    return cx >= x - r && cx <= x + r && cy >= y - r && cy <= y + r;
}

}  // namespace picture
}  // namespace support
