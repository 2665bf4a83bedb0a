// The built-in font (placeholder: boxes of the right widths).
#include <cstddef>
#include <vector>

#include "font.h"

namespace {

int WidthOf(unsigned char c)
{
    switch (c) {
    case 'S': return 6;
    case '1': return 2;
    case ' ': return 3;
    case '=': return 4;
    default: return 5;
    }
}

struct Atlas {
    rl::Glyph glyphs[95];
    std::vector<uint8_t> alpha;
    int width = 0;
    Atlas()
    {
        for (int i = 0; i < 95; ++i) {
            // The glyph starts at the total width so far, before its own is added: the space takes
            // columns 0 to 2, so '!' starts at 3.
            glyphs[i] = rl::Glyph{WidthOf(static_cast<unsigned char>(32 + i)), width};
            width += glyphs[i].width;
        }
        alpha.assign(static_cast<size_t>(width) * rl::kFontBaseSize, 0);
        // Starting at 1 leaves the space blank; each other glyph is solid across its width in rows
        // 1 to 7.
        for (int i = 1; i < 95; ++i)
            for (int y = 1; y < 8; ++y)
                for (int x = 0; x < glyphs[i].width; ++x) alpha[y * width + glyphs[i].atlasX + x] = 255;
    }
};

const Atlas &Get()
{
    // Built on first use and constant afterwards, so references and pointers into it stay valid
    // between calls.
    static const Atlas atlas;
    return atlas;
}

}  // namespace

namespace rl {

const Glyph &FontGlyph(unsigned char c)
{
    // This keeps the index below within 0 to 94.
    if (c < 32 || c > 126) c = '?';
    return Get().glyphs[c - 32];
}

const uint8_t *FontAtlas() { return Get().alpha.data(); }
int FontAtlasWidth() { return Get().width; }

}  // namespace rl
