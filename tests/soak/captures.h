// Decodes the game's capture files whole, to tell a complete file from a
// broken or half-written one.
#pragma once

#include <string>

namespace soak {

struct CaptureCheck {
    std::string error;  // empty when the file decodes whole
    int width = 0, height = 0;
    int frames = 0;     // 1 for a screenshot
};

CaptureCheck CheckPng(const std::string &path);
CaptureCheck CheckGif(const std::string &path);  // every frame must carry a 10 cs delay

// Checks by name: screenshot*.png or screenrec*.gif; anything else is an error.
CaptureCheck CheckCapture(const std::string &path);

}  // namespace soak
