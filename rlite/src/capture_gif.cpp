// GIF recording with giflib, streamed: only the last picture and one frame's
// indices are kept, whatever the length.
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

// Indexes the rectangle's pixels by its own colours, in order of appearance.
// False when it has more than 256.
bool IndexExactly(const uint8_t *rgba, int width, Rect r, GifColorType *colours, int *count, uint8_t *out)
{
    constexpr uint32_t kSlots = 1024;  // a power of two well above 256
    uint32_t keys[kSlots] = {};        // 0 is free: every key has bit 24 set
    uint8_t values[kSlots];
    uint32_t lastKey = 0;
    uint8_t lastIndex = 0;
    int n = 0;
    for (int y = r.y; y < r.y + r.h; ++y) {
        const uint8_t *p = PixelAt(rgba, width, r.x, y);
        for (int x = 0; x < r.w; ++x, p += 4) {
            uint32_t key = 1u << 24 | p[0] | p[1] << 8 | p[2] << 16;
            if (key != lastKey) {  // runs of one colour are the common case
                uint32_t slot = (key * 2654435761u) >> 22;
                while (keys[slot] && keys[slot] != key) slot = (slot + 1) & (kSlots - 1);
                if (!keys[slot]) {
                    if (n == 256) return false;
                    keys[slot] = key;
                    values[slot] = static_cast<uint8_t>(n);
                    colours[n++] = GifColorType{p[0], p[1], p[2]};
                }
                lastKey = key;
                lastIndex = values[slot];
            }
            *out++ = lastIndex;
        }
    }
    *count = n;
    return true;
}

// 8 levels of red and green, 4 of blue, each pixel to the nearest.
void IndexByCube(const uint8_t *rgba, int width, Rect r, GifColorType *colours, uint8_t *out)
{
    for (int i = 0; i < 256; ++i) {
        colours[i] = GifColorType{static_cast<GifByteType>((i >> 5) * 255 / 7),
                                  static_cast<GifByteType>((i >> 2 & 7) * 255 / 7),
                                  static_cast<GifByteType>((i & 3) * 255 / 3)};
    }
    for (int y = r.y; y < r.y + r.h; ++y) {
        const uint8_t *p = PixelAt(rgba, width, r.x, y);
        for (int x = 0; x < r.w; ++x, p += 4) {
            int red = (p[0] * 7 + 127) / 255, green = (p[1] * 7 + 127) / 255, blue = (p[2] * 3 + 127) / 255;
            *out++ = static_cast<uint8_t>(red << 5 | green << 2 | blue);
        }
    }
}

}  // namespace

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
    last_.assign(static_cast<size_t>(width) * height * 4, 0);
    indices_.resize(static_cast<size_t>(width) * height);
    return nullptr;
}

GifStream::Rect GifStream::Changed(const uint8_t *rgba) const
{
    if (frames_ == 0) return Rect{0, 0, width_, height_};
    const size_t stride = static_cast<size_t>(width_) * 4;
    int top = -1, bottom = -1, left = width_, right = -1;
    for (int y = 0; y < height_; ++y) {
        const uint8_t *now = rgba + y * stride, *before = last_.data() + y * stride;
        if (memcmp(now, before, stride) == 0) continue;
        if (top < 0) top = y;
        bottom = y;
        int l = 0, r = width_ - 1;
        while (l < left && memcmp(now + l * 4, before + l * 4, 4) == 0) ++l;
        while (r > right && memcmp(now + r * 4, before + r * 4, 4) == 0) --r;
        if (l < left) left = l;
        if (r > right) right = r;
    }
    if (top < 0) return Rect{0, 0, 1, 1};  // nothing changed: a frame needs one pixel
    return Rect{left, top, right - left + 1, bottom - top + 1};
}

const char *GifStream::Put(const uint8_t *rgba, Rect r, int delayCs)
{
    GifColorType colours[256];
    int count = 0;
    if (!IndexExactly(rgba, width_, r, colours, &count, indices_.data())) {
        IndexByCube(rgba, width_, r, colours, indices_.data());
        count = 256;
    }
    int size = 2;  // a colour map's size is a power of two
    while (size < count) size *= 2;
    ColorMapObject *map = GifMakeMapObject(size, nullptr);
    if (!map) return "out of memory";
    memcpy(map->Colors, colours, count * sizeof *colours);

    // Each frame stays in place under the next, which covers only what changed.
    GraphicsControlBlock control{DISPOSE_DO_NOT, false, delayCs, NO_TRANSPARENT_COLOR};
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    bool ok = EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, sizeof extension, extension) == GIF_OK &&
              EGifPutImageDesc(gif_, r.x, r.y, r.w, r.h, false, map) == GIF_OK;
    GifFreeMapObject(map);
    for (int y = 0; ok && y < r.h; ++y) ok = EGifPutLine(gif_, indices_.data() + y * r.w, r.w) == GIF_OK;
    if (!ok) return Reason(gif_->Error);

    if (rgba != last_.data()) {
        for (int y = r.y; y < r.y + r.h; ++y) {
            size_t at = (static_cast<size_t>(y) * width_ + r.x) * 4;
            memcpy(last_.data() + at, rgba + at, static_cast<size_t>(r.w) * 4);
        }
    }
    ++frames_;
    return nullptr;
}

const char *GifStream::Frame(const uint8_t *rgba, int delayCs)
{
    if (!gif_) return "no recording";
    return Put(rgba, Changed(rgba), delayCs);
}

const char *GifStream::Repeat(int delayCs)
{
    if (!gif_) return "no recording";
    return Put(last_.data(), Rect{0, 0, 1, 1}, delayCs);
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
    std::vector<uint8_t>().swap(last_);
    std::vector<uint8_t>().swap(indices_);
}

}  // namespace rl
