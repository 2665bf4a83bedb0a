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

// The score line: "Score =" at (540, 50), the value at (710, 50), size 40.
struct ScoreLine {
    std::optional<Span> label, value;  // ink columns
    std::optional<Span> rows;          // ink rows of the whole line
};
ScoreLine ReadScoreLine(const Image &frame);

// Where the score's value has ink: compared with the same picture of an
// earlier frame, it tells one value from another without knowing the glyphs.
std::vector<bool> ValueInk(const Image &frame);

// The ink columns of the value "1" and of any other single digit.
constexpr Span kOne{710, 717};
constexpr Span kDigit{710, 729};
constexpr Span kLabel{540, 695};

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
// window reaches 49 pixels left of and above the block and ends at its last pixel.
inline bool InHitWindow(int mx, int my, int x, int y)
{
    const long long cx = mx, cy = my;  // a cursor far outside must not wrap
    return cx >= x - 49LL && cx <= x + 49LL && cy >= y - 49LL && cy <= y + 49LL;
}

}  // namespace picture
}  // namespace support
