// Reads capture files back whole, with libpng and giflib, into the one
// picture type: a PNG as RGBA, a GIF frame by frame as a viewer shows it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "pixels.h"

namespace support {

struct Png : Image {
    bool ok = false;
    std::string error;
    bool eightBitColour = false;  // 8-bit RGB(A), not grey, 16-bit or palette
};

Png ReadPng(const std::string &path);

// giflib's disposal mode for a frame that stays under the next one.
constexpr int kDisposeDoNot = 1;

struct Gif {
    bool ok = false;
    std::string error;
    int width = 0, height = 0;
    std::vector<int> delays;     // centiseconds, per frame
    std::vector<int> disposals;  // per frame, giflib's DISPOSE_* values
    bool loops = false;          // has the NETSCAPE2.0 extension
};

// Decodes the whole file and lays its frames on one picture in order;
// `frame` sees the picture after each, with its index and delay.
using GifFrameFn = std::function<void(int index, const Image &picture, int delay)>;
Gif ReadGif(const std::string &path, const GifFrameFn &frame = nullptr);

}  // namespace support
