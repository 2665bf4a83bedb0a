// Tells a whole capture of the game from a broken or half-written one, by
// its name and by decoding every byte of it.
#pragma once

#include <string>

namespace support {

struct CaptureCheck {
    std::string error;  // empty when the file decodes whole
    int width = 0, height = 0;
    int frames = 0;     // 1 for a screenshot
};

CaptureCheck CheckPng(const std::string &path);
CaptureCheck CheckGif(const std::string &path);  // every frame must last one interval (capture.h)

// Checks by name: screenshot*.png or screenrec*.gif of the game's size;
// anything else is an error.
CaptureCheck CheckCapture(const std::string &path);

// A capture file that decodes completely, whichever kind it is.
bool Decodes(const std::string &path);

}  // namespace support
