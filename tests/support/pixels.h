// One picture type for every test: RGBA, top row first, and the searches
// the tests make in it (colours, extents, solid blocks, ink).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace support {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Rgb &o) const { return !(*this == o); }
};

// Inclusive pixel extents: columns left..right, rows top..bottom.
struct Box {
    int left = 0, top = 0, right = -1, bottom = -1;
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
    bool operator==(const Box &o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const Box &o) const { return !(*this == o); }
};

struct Span {
    int first = 0, last = -1;
    bool operator==(const Span &o) const { return first == o.first && last == o.last; }
};

// A grabbed picture, RGBA, top row first; alpha is always 255.
struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;

    bool Empty() const { return width == 0 || height == 0; }
    Rgb At(int x, int y) const
    {
        const uint8_t *p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        return Rgb{p[0], p[1], p[2]};
    }
};

std::string ToString(Rgb c);
std::string ToString(const Box &b);
std::string ToString(const Span &s);
std::ostream &operator<<(std::ostream &os, Rgb c);
std::ostream &operator<<(std::ostream &os, const Box &b);
std::ostream &operator<<(std::ostream &os, const Span &s);

// The first pixel where two pictures differ in colour, as "at x,y: a and b",
// or "" when they are the same; pictures of other sizes differ by their sizes.
std::string FirstDifference(const Image &a, const Image &b);

// The distinct colours in the picture, in first-seen order.
std::vector<Rgb> Colours(const Image &img);
std::string ColoursSeen(const Image &img);  // the first eight of them, for a message

// Extents of every pixel of the colour, or none if it does not appear.
std::optional<Box> Bounds(const Image &img, Rgb colour);

// The top-left corner of a size x size block of the colour, if the block is
// wholly visible (nothing drawn over it).
std::optional<std::pair<int, int>> BlockCorner(const Image &img, Rgb colour, int size);

// A visible pixel of the colour, the one nearest the centre of its extents:
// a safe place to click a block that something may partly cover.
std::optional<std::pair<int, int>> PixelOf(const Image &img, Rgb colour);

// First and last column (or row) holding the colour inside the area.
std::optional<Span> InkColumns(const Image &img, const Box &area, Rgb colour);
std::optional<Span> InkRows(const Image &img, const Box &area, Rgb colour);

}  // namespace support
