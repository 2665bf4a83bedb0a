// An animated GIF written frame by frame with giflib, so that memory stays the
// same however long it runs. Each frame encodes only the rectangle that changed,
// with its own exact palette, or a fixed 3-3-2 palette past 256 colours.
#pragma once

#include <cstdint>
#include <vector>

struct GifFileType;

namespace rl {

class CaptureFile;

class GifStream {
public:
    GifStream() = default;
    GifStream(const GifStream &) = delete;
    GifStream &operator=(const GifStream &) = delete;
    ~GifStream() { Abandon(); }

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
    Rect Changed(const uint8_t *rgba) const;
    const char *Put(const uint8_t *rgba, Rect r, int delayCs);
    const char *Reason(int gifError) const;

    GifFileType *gif_ = nullptr;
    CaptureFile *file_ = nullptr;
    int width_ = 0, height_ = 0;
    int frames_ = 0;
    std::vector<uint8_t> last_;     // the picture as of the last frame, to find what changed
    std::vector<uint8_t> indices_;  // one frame's palette indices
};

}  // namespace rl
