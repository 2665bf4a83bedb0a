// Draws the game's icon, the blue and the red block on the light grey
// ground, with rlite's software rasteriser, and writes it as a PNG.
// Usage: make_icon SIZE OUT.png
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "capture_file.h"
#include "capture_png.h"
#include "soft_raster.h"

namespace {

// A block as a share of the icon: left, top and side, in 1/16ths. The red
// one is drawn last, over the blue, as the game draws its trap.
rl::Quad Block(int size, int left, int top, int side, Color color)
{
    const float unit = size / 16.0f;
    return rl::Quad{ left * unit, top * unit, side * unit, side * unit, color };
}

// Writes the picture through rlite's capture file, so a half-written icon
// never stands at the name; a rebuild replaces the one before.
bool WriteIcon(const std::string &path, const uint8_t *rgba, int size)
{
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const int dirfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd < 0) {
        fprintf(stderr, "make_icon: %s: %s\n", dir.c_str(), strerror(errno));
        return false;
    }
    rl::CaptureFile file;
    const char *why = file.Open(dirfd) ? rl::WritePng(file, rgba, size, size) : strerror(file.Error());
    if (!why) {
        unlinkat(dirfd, name.c_str(), 0);
        const int error = file.LinkAs(name.c_str());
        if (error) why = strerror(error);
    }
    close(dirfd);
    if (why) fprintf(stderr, "make_icon: %s: %s\n", path.c_str(), why);
    return !why;
}

}  // namespace

int main(int argc, char **argv)
{
    const int size = argc == 3 ? atoi(argv[1]) : 0;
    if (size < 16 || size > 1024) {
        fprintf(stderr, "usage: make_icon SIZE OUT.png (SIZE from 16 to 1024)\n");
        return 2;
    }

    rl::Batch batch;
    batch.clearColor = Color{ 245, 245, 245, 255 };
    batch.quads.push_back(Block(size, 7, 2, 7, Color{ 0, 121, 241, 255 }));
    batch.quads.push_back(Block(size, 2, 7, 7, Color{ 230, 41, 55, 255 }));

    std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4);
    rl::RasterBatch(batch, rgba.data(), size, size);

    return WriteIcon(argv[2], rgba.data(), size) ? 0 : 1;
}
