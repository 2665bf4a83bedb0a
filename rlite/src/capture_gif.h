// An animated GIF written frame by frame with giflib, so that memory stays the
// same however long it runs. Each frame encodes only the rectangle that changed,
// with its own exact palette, or a fixed 3-3-2 palette past 256 colours.
#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace rl {

class CaptureFile;
struct GifPalette;

class GifStream {
public:
    GifStream();
    GifStream(const GifStream &) = delete;
    GifStream &operator=(const GifStream &) = delete;
    ~GifStream();

    // Each returns nullptr on success, otherwise the reason.
    const char *Open(CaptureFile &file, int width, int height);
    const char *Frame(const uint8_t *rgba, int delayCs);  // opaque RGBA, top row first
    const char *Repeat(int delayCs);                      // the last frame once more
    const char *Close();                                  // the trailer; the file stays open
    void Abandon();

    int Frames() const { return frames_; }

    struct Rect {
        int x, y, w, h;
    };

private:
    Rect Index(const uint8_t *rgba, const GifColorType *colours);
    const char *Put(Rect r, int delayCs);
    const char *Reason(int gifError) const;

    GifFileType *gif_ = nullptr;
    CaptureFile *file_ = nullptr;
    int width_ = 0, height_ = 0;
    int frames_ = 0;
    std::unique_ptr<GifPalette> palette_;     // the last frame's
    std::vector<GifColorType> colours_;        // what the indices stood for before this frame
    std::vector<uint8_t> indices_;             // the whole picture as the last frame's palette indices
};

}  // namespace rl
