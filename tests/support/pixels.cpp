// Searches in a picture; every one is a plain scan, fast enough for tests.
#include "pixels.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <ostream>

namespace support {

// Turns colours and extents into message text, compares two pictures and searches one for a
// colour. Pixels are read through Image::At, so alpha plays no part. The searches by colour all
// rest on BoundsIn, which clips the area to the picture and scans it row by row; the functions
// after it narrow or check the box it finds. A colour that is not there comes back as nullopt, not
// as an empty box.
std::string ToString(Rgb c)
{
    char s[32];
    snprintf(s, sizeof s, "(%d,%d,%d)", c.r, c.g, c.b);
    return s;
}

std::string ToString(const Box &b)
{
    // Four ints of at most 11 characters, 7 of punctuation and the terminator make 52, so nothing
    // is cut off.
    char s[64];
    snprintf(s, sizeof s, "%d..%d x %d..%d", b.left, b.right, b.top, b.bottom);
    return s;
}

std::string ToString(const Span &s)
{
    return std::to_string(s.first) + ".." + std::to_string(s.last);
}

std::string FirstDifference(const Image &a, const Image &b)
{
    // The max keeps a negative size from becoming a huge size_t. A 4x3 picture needs 48 bytes; a
    // buffer of any other length is refused here, before At could index past its end.
    const size_t bytes = static_cast<size_t>(std::max(a.width, 0)) * static_cast<size_t>(std::max(a.height, 0)) * 4;
    if (a.width != b.width || a.height != b.height || a.rgba.size() != bytes || b.rgba.size() != bytes) {
        return "sizes " + std::to_string(a.width) + "x" + std::to_string(a.height) + " and " +
               std::to_string(b.width) + "x" + std::to_string(b.height);
    }
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            if (a.At(x, y) != b.At(x, y)) {
                return "at " + std::to_string(x) + "," + std::to_string(y) + ": " + ToString(a.At(x, y)) + " and " +
                       ToString(b.At(x, y));
            }
        }
    }
    return "";
}

std::ostream &operator<<(std::ostream &os, Rgb c) { return os << ToString(c); }
std::ostream &operator<<(std::ostream &os, const Box &b) { return os << ToString(b); }
std::ostream &operator<<(std::ostream &os, const Span &s) { return os << ToString(s); }

std::vector<Rgb> Colours(const Image &img)
{
    std::vector<Rgb> seen;
    // One flag for each 24-bit colour, so a key is always in range and each pixel costs one
    // lookup. (9,9,10) has key 9 * 65536 + 9 * 256 + 10 = 592138.
    std::vector<bool> have(1 << 24, false);
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            const Rgb c = img.At(x, y);
            const uint32_t key = (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;
            if (!have[key]) {
                have[key] = true;
                seen.push_back(c);
            }
        }
    }
    return seen;
}

namespace {

// On a picture 100 wide, columns 90..120 become 90..99, while 100..120 become 100..99, an empty
// range over which the callers' loops do not run.
Box Clip(const Image &img, const Box &area)
{
    return Box{std::max(area.left, 0), std::max(area.top, 0), std::min(area.right, img.width - 1),
               std::min(area.bottom, img.height - 1)};
}

// The smallest box that holds every pixel of the colour inside the area.
std::optional<Box> BoundsIn(const Image &img, const Box &area, Rgb colour)
{
    const Box a = Clip(img, area);
    // Starts inside out, so the first match sets all four sides. Clipped columns are never
    // negative, so right is still -1 only if nothing matched.
    Box b{INT_MAX, INT_MAX, -1, -1};
    for (int y = a.top; y <= a.bottom; ++y) {
        for (int x = a.left; x <= a.right; ++x) {
            if (img.At(x, y) != colour) continue;
            b.left = std::min(b.left, x), b.right = std::max(b.right, x);
            b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
        }
    }
    if (b.right < 0) return std::nullopt;
    return b;
}

}  // namespace

std::string ColoursSeen(const Image &img)
{
    std::string seen;
    const std::vector<Rgb> colours = Colours(img);
    for (size_t i = 0; i < colours.size() && i < 8; ++i) seen += ToString(colours[i]) + " ";
    return colours.size() > 8 ? seen + "and " + std::to_string(colours.size() - 8) + " more" : seen;
}

std::optional<Box> Bounds(const Image &img, Rgb colour)
{
    return BoundsIn(img, Box{0, 0, img.width - 1, img.height - 1}, colour);
}

std::optional<std::pair<int, int>> BlockCorner(const Image &img, Rgb colour, int size)
{
    auto b = Bounds(img, colour);
    // The extents alone do not prove a solid block: a stray pixel of the colour elsewhere widens
    // them, but a hole leaves them as they are, hence the scan below.
    if (!b || b->Width() != size || b->Height() != size) return std::nullopt;
    for (int y = b->top; y <= b->bottom; ++y) {
        for (int x = b->left; x <= b->right; ++x) {
            if (img.At(x, y) != colour) return std::nullopt;
        }
    }
    return std::make_pair(b->left, b->top);
}

std::optional<std::pair<int, int>> PixelOf(const Image &img, Rgb colour)
{
    auto b = Bounds(img, colour);
    if (!b) return std::nullopt;
    // The centre is rounded down, so columns 10..19 give 14. Something may cover that pixel, so
    // the nearest one that shows the colour is sought.
    const int cx = (b->left + b->right) / 2, cy = (b->top + b->bottom) / 2;
    std::optional<std::pair<int, int>> best;
    long bestDistance = LONG_MAX;
    for (int y = b->top; y <= b->bottom; ++y) {
        for (int x = b->left; x <= b->right; ++x) {
            if (img.At(x, y) != colour) continue;
            const long d = static_cast<long>(x - cx) * (x - cx) + static_cast<long>(y - cy) * (y - cy);
            // Squared distances order the same as real ones. On a tie the first pixel in row order
            // stays: of four neighbours at distance 1, the one above the centre wins.
            if (d < bestDistance) bestDistance = d, best = std::make_pair(x, y);
        }
    }
    return best;
}

std::optional<Span> InkColumns(const Image &img, const Box &area, Rgb colour)
{
    const std::optional<Box> ink = BoundsIn(img, area, colour);
    if (!ink) return std::nullopt;
    // Only the outermost columns count, in picture coordinates and not relative to the area;
    // columns between them may hold no ink.
    return Span{ink->left, ink->right};
}

std::optional<Span> InkRows(const Image &img, const Box &area, Rgb colour)
{
    const std::optional<Box> ink = BoundsIn(img, area, colour);
    if (!ink) return std::nullopt;
    return Span{ink->top, ink->bottom};
}

}  // namespace support
