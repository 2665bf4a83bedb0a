// Clear, rectangles and text, collected into one batch of solid quads per
// frame. A glyph becomes one quad per run of ink in each of its rows, which
// covers the pixels that sampling the font at each pixel's centre would.
#include "draw.h"
#include "font.h"

namespace {

rl::Batch batch;

int TextSpacing(int fontSize) { return fontSize / rl::kFontBaseSize; }
int TextSize(int fontSize) { return fontSize < rl::kFontBaseSize ? rl::kFontBaseSize : fontSize; }

void AddGlyphRuns(const rl::Glyph &g, float x, float y, float scale, Color color)
{
    const uint8_t *atlas = rl::FontAtlas();
    const int atlasW = rl::FontAtlasWidth();
    for (int row = 0; row < rl::kFontBaseSize; ++row) {
        const uint8_t *ink = atlas + row * atlasW + g.atlasX;
        for (int c = 0; c < g.width;) {
            if (!ink[c]) {
                ++c;
                continue;
            }
            const int start = c;
            while (c < g.width && ink[c]) ++c;
            batch.quads.push_back(rl::Quad{x + start * scale, y + row * scale, (c - start) * scale, scale, color});
        }
    }
}

}  // namespace

namespace rl {

void ResetBatch()
{
    batch.clearColor = Color{0, 0, 0, 0};
    batch.quads.clear();
}

const Batch &CurrentBatch() { return batch; }

}  // namespace rl

extern "C" {

void ClearBackground(Color color)
{
    // Everything drawn so far is covered; drop it.
    batch.clearColor = color;
    batch.quads.clear();
}

void DrawRectangle(int posX, int posY, int width, int height, Color color)
{
    if (width <= 0 || height <= 0) return;
    batch.quads.push_back(rl::Quad{static_cast<float>(posX), static_cast<float>(posY),
                                   static_cast<float>(width), static_cast<float>(height), color});
}

void DrawText(const char *text, int posX, int posY, int fontSize, Color color)
{
    if (!text) return;
    const int size = TextSize(fontSize);
    const float scale = static_cast<float>(size) / rl::kFontBaseSize;
    const int spacing = TextSpacing(size);
    float x = static_cast<float>(posX);
    for (const char *p = text; *p; ++p) {
        const rl::Glyph &g = rl::FontGlyph(static_cast<unsigned char>(*p));
        if (*p != ' ') AddGlyphRuns(g, x, static_cast<float>(posY), scale, color);
        x += g.width * scale + spacing;
    }
}

int MeasureText(const char *text, int fontSize)
{
    if (!text || !*text) return 0;
    const int size = TextSize(fontSize);
    const float scale = static_cast<float>(size) / rl::kFontBaseSize;
    float width = 0;
    int count = 0;
    for (const char *p = text; *p; ++p, ++count) width += rl::FontGlyph(static_cast<unsigned char>(*p)).width * scale;
    return static_cast<int>(width) + (count - 1) * TextSpacing(size);
}

}
