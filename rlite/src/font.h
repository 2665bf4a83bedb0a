// The built-in bitmap font: 10 rows high at base size, one glyph per
// printable ASCII character, laid out side by side in one alpha atlas.
#pragma once

#include <cstdint>

namespace rl {

constexpr int kFontBaseSize = 10;

struct Glyph {
    int width;   // ink columns at base size; the ink touches both edges
    int atlasX;  // first column in the atlas
};

// A character outside 32..126 gives the glyph of '?'.
const Glyph &FontGlyph(unsigned char c);

// Alpha, 0 or 255, FontAtlasWidth() columns by kFontBaseSize rows, top row first.
const uint8_t *FontAtlas();
int FontAtlasWidth();

}  // namespace rl
