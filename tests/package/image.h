// Reads the game's captures back for the tests: PNG with libpng, every
// frame of a GIF with giflib, and the ink of the score number.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pkg {

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // top row first
    const uint8_t *At(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

// Empty error on success.
std::string ReadPng(const std::string &path, Image *image);

// Calls frame() with the picture after each frame is laid on the ones
// before, and that frame's delay in hundredths of a second.
std::string ReadGif(const std::string &path,
                    const std::function<void(const Image &picture, int delay)> &frame);

// Which pixels of the score number's area (rows 50..89, columns 700..939)
// are dark: text is black, the ground and the blocks are not.
std::vector<bool> ScoreInk(const Image &image);

// First and last column that holds ink in the score number's area, or
// {-1, -1} when there is none.
std::pair<int, int> ScoreInkColumns(const Image &image);

}  // namespace pkg
