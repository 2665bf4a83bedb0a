// GIF recording with giflib, streamed: only the last frame's palette indices
// are kept, whatever the length, and they are what a new frame is held against.
#include "capture_gif.h"

#include <gif_lib.h>

#include <cstring>

#include "capture_file.h"

namespace rl {

namespace {

using Rect = GifStream::Rect;

int OnGifWrite(GifFileType *gif, const GifByteType *data, int size)
{
    auto *file = static_cast<CaptureFile *>(gif->UserData);
    return file->Write(data, static_cast<size_t>(size)) ? size : 0;
}

const uint8_t *PixelAt(const uint8_t *rgba, int width, int x, int y)
{
    return rgba + (static_cast<size_t>(y) * width + x) * 4;
}

bool SameColour(const GifColorType &a, const GifColorType &b) { return a.Red == b.Red && a.Green == b.Green && a.Blue == b.Blue; }

}  // namespace

// A frame's palette: its own colours when it has at most 256, otherwise a
// fixed cube of 8 levels of red and green and 4 of blue.
struct GifPalette {
    GifColorType colours[256];
    int count = 0;
    bool cube = false;

    // Index of a colour of the frame the palette was made for.
    uint8_t Index(const uint8_t *p)
    {
        if (cube) {
            int red = (p[0] * 7 + 127) / 255, green = (p[1] * 7 + 127) / 255, blue = (p[2] * 3 + 127) / 255;
            return static_cast<uint8_t>(red << 5 | green << 2 | blue);
        }
        const uint32_t key = Key(p);
        if (key != lastKey) {  // runs of one colour are the common case
            lastKey = key;
            lastIndex = values[Find(key)];
        }
        return lastIndex;
    }

    // Collects the picture's colours; false, and the cube, past 256.
    bool Build(const uint8_t *rgba, size_t pixels)
    {
        for (size_t i = 0; i < pixels; ++i, rgba += 4) {
            const uint32_t key = Key(rgba);
            if (key == lastKey) continue;
            lastKey = key;
            const uint32_t slot = Find(key);
            if (keys[slot]) continue;
            if (count == 256) return MakeCube();
            keys[slot] = key;
            values[slot] = static_cast<uint8_t>(count);
            colours[count++] = GifColorType{rgba[0], rgba[1], rgba[2]};
        }
        lastKey = 0;
        return true;
    }

private:
    static constexpr uint32_t kSlots = 1024;  // a power of two well above 256
    uint32_t keys[kSlots] = {};               // 0 is free: every key has bit 24 set
    uint8_t values[kSlots] = {};
    uint32_t lastKey = 0;
    uint8_t lastIndex = 0;

    static uint32_t Key(const uint8_t *p) { return 1u << 24 | p[0] | p[1] << 8 | p[2] << 16; }

    uint32_t Find(uint32_t key) const
    {
        uint32_t slot = (key * 2654435761u) >> 22;
        while (keys[slot] && keys[slot] != key) slot = (slot + 1) & (kSlots - 1);
        return slot;
    }

    bool MakeCube()
    {
        for (int i = 0; i < 256; ++i) {
            colours[i] = GifColorType{static_cast<GifByteType>((i >> 5) * 255 / 7),
                                      static_cast<GifByteType>((i >> 2 & 7) * 255 / 7),
                                      static_cast<GifByteType>((i & 3) * 255 / 3)};
        }
        count = 256;
        cube = true;
        return false;
    }
};


GifStream::GifStream() = default;
GifStream::~GifStream() { Abandon(); }

const char *GifStream::Reason(int gifError) const
{
    if (file_ && file_->Error()) return strerror(file_->Error());
    const char *text = GifErrorString(gifError);
    return text ? text : "GIF encoding failed";
}

const char *GifStream::Open(CaptureFile &file, int width, int height)
{
    Abandon();
    file_ = &file;
    width_ = width;
    height_ = height;
    int error = 0;
    gif_ = EGifOpen(&file, OnGifWrite, &error);
    if (!gif_) return Reason(error);
    EGifSetGifVersion(gif_, true);
    // Every frame brings its own colour map, so the screen has none.
    if (EGifPutScreenDesc(gif_, width, height, 8, 0, nullptr) != GIF_OK) return Reason(gif_->Error);
    static const GifByteType app[] = "NETSCAPE2.0", loopForever[] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(gif_, 11, app) != GIF_OK ||
        EGifPutExtensionBlock(gif_, sizeof loopForever, loopForever) != GIF_OK ||
        EGifPutExtensionTrailer(gif_) != GIF_OK) {
        return Reason(gif_->Error);
    }
    indices_.assign(static_cast<size_t>(width) * height, 0);
    colours_.clear();
    return nullptr;
}

// Turns the picture into indices of its palette, in place of the last
// frame's, and finds the rectangle whose colours changed on the way.
GifStream::Rect GifStream::Index(const uint8_t *rgba, const GifColorType *colours)
{
    GifPalette &palette = *palette_;
    int top = -1, bottom = -1, left = width_, right = -1;
    const bool first = colours_.empty();
    for (int y = 0; y < height_; ++y) {
        uint8_t *row = indices_.data() + static_cast<size_t>(y) * width_;
        const uint8_t *p = PixelAt(rgba, width_, 0, y);
        int l = -1, r = -1;
        for (int x = 0; x < width_; ++x, p += 4) {
            const uint8_t index = palette.Index(p);
            if (first || !SameColour(colours[index], colours_[row[x]])) {
                if (l < 0) l = x;
                r = x;
            }
            row[x] = index;
        }
        if (l < 0) continue;
        if (top < 0) top = y;
        bottom = y;
        if (l < left) left = l;
        if (r > right) right = r;
    }
    if (top < 0) return Rect{0, 0, 1, 1};  // nothing changed: a frame needs one pixel
    return Rect{left, top, right - left + 1, bottom - top + 1};
}

const char *GifStream::Put(Rect r, int delayCs)
{
    const GifPalette &palette = *palette_;
    int size = 2;  // a colour map's size is a power of two
    while (size < palette.count) size *= 2;
    ColorMapObject *map = GifMakeMapObject(size, nullptr);
    if (!map) return "out of memory";
    memcpy(map->Colors, palette.colours, palette.count * sizeof *palette.colours);

    // Each frame stays in place under the next, which covers only what changed.
    GraphicsControlBlock control{DISPOSE_DO_NOT, false, delayCs, NO_TRANSPARENT_COLOR};
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    bool ok = EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, sizeof extension, extension) == GIF_OK &&
              EGifPutImageDesc(gif_, r.x, r.y, r.w, r.h, false, map) == GIF_OK;
    GifFreeMapObject(map);
    for (int y = r.y; ok && y < r.y + r.h; ++y) {
        ok = EGifPutLine(gif_, indices_.data() + static_cast<size_t>(y) * width_ + r.x, r.w) == GIF_OK;
    }
    if (!ok) return Reason(gif_->Error);
    colours_.assign(palette.colours, palette.colours + palette.count);
    ++frames_;
    return nullptr;
}

const char *GifStream::Frame(const uint8_t *rgba, int delayCs)
{
    if (!gif_) return "no recording";
    palette_.reset(new GifPalette);
    palette_->Build(rgba, static_cast<size_t>(width_) * height_);
    const Rect r = Index(rgba, palette_->colours);
    return Put(r, delayCs);
}

// The last frame once more: one unchanged pixel in the last palette.
const char *GifStream::Repeat(int delayCs)
{
    if (!gif_) return "no recording";
    if (!palette_) return "no frame to repeat";
    return Put(Rect{0, 0, 1, 1}, delayCs);
}

const char *GifStream::Close()
{
    if (!gif_) return "no recording";
    int error = 0;
    int rc = EGifCloseFile(gif_, &error);  // writes the trailer and frees gif_
    gif_ = nullptr;
    const char *why = rc == GIF_OK ? nullptr : Reason(error);
    Abandon();
    return why;
}

void GifStream::Abandon()
{
    if (gif_) EGifCloseFile(gif_, nullptr);
    gif_ = nullptr;
    frames_ = 0;
    palette_.reset();
    colours_.clear();
    std::vector<uint8_t>().swap(indices_);
}

}  // namespace rl
