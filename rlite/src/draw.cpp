// Clear, rectangles and text, collected into one batch of quads per frame.
#include "draw.h"
#include "font.h"

namespace {

rl::Batch batch;

int TextSpacing(int fontSize) { return fontSize / rl::kFontBaseSize; }
int TextSize(int fontSize) { return fontSize < rl::kFontBaseSize ? rl::kFontBaseSize : fontSize; }

}  // namespace

namespace rl {

void DrawBegin()
{
    batch.clear = Color{0, 0, 0, 0};
    batch.quads.clear();
}

const Batch &DrawBatch() { return batch; }

}  // namespace rl

extern "C" {

void ClearBackground(Color color)
{
    // Everything drawn so far is covered; drop it.
    batch.clear = color;
    batch.quads.clear();
}

void DrawRectangle(int posX, int posY, int width, int height, Color color)
{
    if (width <= 0 || height <= 0) return;
    batch.quads.push_back(rl::Quad{static_cast<float>(posX), static_cast<float>(posY),
                                   static_cast<float>(width), static_cast<float>(height), color,
                                   0.0f, 0, 0});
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
        if (*p != ' ') {
            batch.quads.push_back(rl::Quad{x, static_cast<float>(posY), g.width * scale,
                                           rl::kFontBaseSize * scale, color, scale, g.atlasX, 0});
        }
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
