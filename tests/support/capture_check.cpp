// Built on the one decoder, so a check and a test read a file the same way.
#include "capture_check.h"

#include <filesystem>

#include "capture.h"
#include "game_picture.h"
#include "image_file.h"

namespace support {
namespace {

// Checks captures against what the game should produce, leaving the decoding to ReadPng and
// ReadGif. CheckCapture chooses by prefix and ending, the GIF path adds the frame delays, and the
// picture size is compared last. Decodes is looser: it goes by the ending alone and ignores size
// and delays.
bool EndsWith(const std::string &s, const char *end)
{
    const std::string e(end);
    // The length test comes first: for a shorter string the unsigned subtraction would wrap and
    // compare would throw.
    return s.size() >= e.size() && s.compare(s.size() - e.size(), e.size(), e) == 0;
}

}  // namespace

CaptureCheck CheckPng(const std::string &path)
{
    const Png png = ReadPng(path);
    if (!png.ok) return {"libpng cannot decode " + png.error};
    return {"", png.width, png.height, 1};
}

CaptureCheck CheckGif(const std::string &path)
{
    const Gif gif = ReadGif(path);
    if (!gif.ok) return {"giflib cannot decode " + gif.error};
    CaptureCheck c{"", gif.width, gif.height, static_cast<int>(gif.delays.size())};
    for (size_t i = 0; i < gif.delays.size() && c.error.empty(); ++i) {
        if (gif.delays[i] != rl::kGifDelay) {
            c.error = path + ": frame " + std::to_string(i) + " has no " + std::to_string(rl::kGifDelay) + " cs delay";
        }
    }
    // With no delays the loop above never runs, so an empty GIF is caught only here.
    if (c.frames == 0 && c.error.empty()) c.error = path + " holds no frame";
    return c;
}

CaptureCheck CheckCapture(const std::string &path)
{
    const std::string name = std::filesystem::path(path).filename().string();
    CaptureCheck c;
    if (name.rfind("screenshot", 0) == 0 && EndsWith(name, ".png")) c = CheckPng(path);
    else if (name.rfind("screenrec", 0) == 0 && EndsWith(name, ".gif")) c = CheckGif(path);
    else return {"not a capture: " + name};
    // An earlier error is kept, since a failed decode leaves sizes of 0 that would replace its
    // message.
    if (c.error.empty() && (c.width != picture::kWidth || c.height != picture::kHeight))
        c.error = name + " is " + std::to_string(c.width) + " x " + std::to_string(c.height);
    return c;
}

bool Decodes(const std::string &path)
{
    if (EndsWith(path, ".png")) return ReadPng(path).ok;
    if (EndsWith(path, ".gif")) return ReadGif(path).ok;
    return false;
}

}  // namespace support
