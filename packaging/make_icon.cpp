// Draws the game's icon, the blue and the red block on the light grey
// ground, through rlite's drawing calls on its software back-end, and writes
// the presented picture as a PNG.
// Usage: make_icon SIZE OUT.png
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "raylib.h"
#include "soft.h"

namespace {

// A block as a share of the icon: left, top and side, in 1/16ths. The red
// one is drawn last, over the blue, as the game draws its trap.
void DrawBlock(int size, int left, int top, int side, Color color)
{
    DrawRectangle(left * size / 16, top * size / 16, side * size / 16, side * size / 16, color);
}

std::vector<uint8_t> DrawIcon(int size)
{
    SetTraceLogLevel(LOG_WARNING);  // a build step says nothing when all is well
    InitWindow(size, size, "icon");
    if (!IsWindowReady()) return {};
    BeginDrawing();
    ClearBackground(Color{245, 245, 245, 255});
    DrawBlock(size, 7, 2, 7, Color{0, 121, 241, 255});
    DrawBlock(size, 2, 7, 7, Color{230, 41, 55, 255});
    EndDrawing();
    std::vector<uint8_t> rgba = rl::soft::Front();
    CloseWindow();
    return rgba;
}

// Written under a temporary name and renamed over the icon, so a
// half-written icon never stands at the name; a rebuild replaces the one before.
bool WriteIcon(const std::string &path, const std::vector<uint8_t> &rgba, int size)
{
    const std::string temp = path + ".tmp" + std::to_string(getpid());
    FILE *out = fopen(temp.c_str(), "wbx");
    if (!out) {
        fprintf(stderr, "make_icon: %s: %s\n", temp.c_str(), strerror(errno));
        return false;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(size);
    image.height = static_cast<png_uint_32>(size);
    image.format = PNG_FORMAT_RGBA;
    const bool encoded = png_image_write_to_stdio(&image, out, 0, rgba.data(), 0, nullptr) != 0;
    const bool closed = fclose(out) == 0;
    const char *why = !encoded ? image.message : !closed ? strerror(errno) : nullptr;
    if (!why && rename(temp.c_str(), path.c_str()) != 0) why = strerror(errno);
    if (!why) return true;
    fprintf(stderr, "make_icon: %s: %s\n", path.c_str(), why);
    unlink(temp.c_str());
    return false;
}

}  // namespace

int main(int argc, char **argv)
{
    const int size = argc == 3 ? atoi(argv[1]) : 0;
    if (size < 16 || size > 1024) {
        fprintf(stderr, "usage: make_icon SIZE OUT.png (SIZE from 16 to 1024)\n");
        return 2;
    }
    const std::vector<uint8_t> rgba = DrawIcon(size);
    if (rgba.size() != static_cast<size_t>(size) * size * 4) {
        fprintf(stderr, "make_icon: the software back-end drew no %i x %i picture\n", size, size);
        return 1;
    }
    return WriteIcon(argv[2], rgba, size) ? 0 : 1;
}
