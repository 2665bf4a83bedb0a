// PNG through libpng (every row read, so a cut file fails), GIF through
// giflib's DGifSlurp (every frame and extension read).
#include "captures.h"

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <gif_lib.h>
#include <png.h>

namespace soak {
namespace {

// Judges a capture file first by its name, then by decoding it, and reports what is wrong as text.
// CheckCapture picks the PNG or GIF path from the name's prefix and ending, and compares the
// picture size only if that path found no error. Both paths fill the same CaptureCheck, in which
// an empty error is the one sign of success.
bool EndsWith(const std::string &s, const char *end)
{
    const std::string e(end);
    return s.size() >= e.size() && s.compare(s.size() - e.size(), e.size(), e) == 0;
}

std::string GifError(int code)
{
    const char *text = GifErrorString(code);  // NULL for codes it does not know
    return text ? text : "error " + std::to_string(code);
}

std::string Basename(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

CaptureCheck CheckPng(const std::string &path)
{
    CaptureCheck c;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return {"cannot open " + path};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_byte> row;
    // With no error handler given, a libpng error in a later call jumps back here, so this branch
    // releases the structs and the file for all of them.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(f);
        return {"libpng cannot decode " + path};
    }
    png_init_io(png, f);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_read_update_info(png, info);
    c.width = static_cast<int>(png_get_image_width(png, info));
    c.height = static_cast<int>(png_get_image_height(png, info));
    // Asked for only after the update above, because expanding and stripping change the row's
    // size: 1280 pixels of 8-bit RGBA need 5120 bytes.
    row.resize(png_get_rowbytes(png, info));
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < c.height; ++y) png_read_row(png, row.data(), nullptr);
    // Reads on to the end chunk, so a file cut after its last row still fails.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(f);
    c.frames = 1;
    return c;
}

CaptureCheck CheckGif(const std::string &path)
{
    CaptureCheck c;
    int error = 0;
    GifFileType *gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) return {"giflib cannot open " + path + ": " + GifError(error)};
    if (DGifSlurp(gif) != GIF_OK) {
        c.error = "giflib cannot decode " + path + ": " + GifError(gif->Error);
    } else {
        c.width = gif->SWidth;
        c.height = gif->SHeight;
        c.frames = gif->ImageCount;
        for (int i = 0; i < gif->ImageCount && c.error.empty(); ++i) {
            GraphicsControlBlock gcb{};
            // A frame without a graphics control block fails the first test, and the loop stops at
            // the first bad frame.
            if (DGifSavedExtensionToGCB(gif, i, &gcb) != GIF_OK || gcb.DelayTime != 10)
                c.error = path + ": frame " + std::to_string(i) + " has no 10 cs delay";
        }
        if (c.frames == 0 && c.error.empty()) c.error = path + " holds no frame";
    }
    // Closing frees gif, so its error code had to be turned into text before this.
    DGifCloseFile(gif, &error);
    return c;
}

CaptureCheck CheckCapture(const std::string &path)
{
    const std::string name = Basename(path);
    CaptureCheck c;
    if (name.rfind("screenshot", 0) == 0 && EndsWith(name, ".png")) c = CheckPng(path);
    else if (name.rfind("screenrec", 0) == 0 && EndsWith(name, ".gif")) c = CheckGif(path);
    else return {"not a capture: " + name};
    if (c.error.empty() && (c.width != 1280 || c.height != 720))
        c.error = name + " is " + std::to_string(c.width) + " x " + std::to_string(c.height);
    return c;
}

}  // namespace soak
