// The software back-end's rasteriser: solid quads, blended as GL blends
// them. A pixel belongs to a quad when its centre lies inside it.
#include "soft_raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

void Blend(uint8_t *px, Color c)
{
    if (c.a == 255) {
        px[0] = c.r, px[1] = c.g, px[2] = c.b, px[3] = 255;
        return;
    }
    const int a = c.a, na = 255 - c.a;
    px[0] = static_cast<uint8_t>((c.r * a + px[0] * na + 127) / 255);
    px[1] = static_cast<uint8_t>((c.g * a + px[1] * na + 127) / 255);
    px[2] = static_cast<uint8_t>((c.b * a + px[2] * na + 127) / 255);
    px[3] = static_cast<uint8_t>((255 * a + px[3] * na + 127) / 255);
}

// First pixel whose centre is at or after edge.
int FirstCentre(float edge) { return static_cast<int>(std::ceil(edge - 0.5f)); }

void RasterQuad(const rl::Quad &q, uint8_t *rgba, int width, int height)
{
    const int x0 = std::max(0, FirstCentre(q.x)), x1 = std::min(width, FirstCentre(q.x + q.w));
    const int y0 = std::max(0, FirstCentre(q.y)), y1 = std::min(height, FirstCentre(q.y + q.h));
    for (int y = y0; y < y1; ++y) {
        uint8_t *row = rgba + (static_cast<size_t>(y) * width) * 4;
        for (int x = x0; x < x1; ++x) Blend(row + x * 4, q.color);
    }
}

}  // namespace

namespace rl {

void RasterBatch(const Batch &batch, uint8_t *rgba, int width, int height)
{
    // Clear one row, then copy it down.
    const Color c = batch.clearColor;
    const size_t stride = static_cast<size_t>(width) * 4;
    for (int x = 0; x < width; ++x) memcpy(rgba + x * 4, &c, 4);
    for (int y = 1; y < height; ++y) memcpy(rgba + y * stride, rgba, stride);
    for (const Quad &q : batch.quads) RasterQuad(q, rgba, width, height);
}

}  // namespace rl
