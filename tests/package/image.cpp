// Decodes PNG and GIF files in the tests, so a capture is checked by what a
// viewer would show, not by how it was written.
#include "image.h"

#include <gif_lib.h>
#include <png.h>

#include <cstring>

namespace pkg {

namespace {

// Decodes captures into RGBA pixels and finds the dark ones in a fixed rectangle whose bounds are
// inclusive. ReadPng fills the caller's image in one go, while ReadGif keeps a single picture,
// draws each frame over it and hands it to the callback. Both report failure as a text. ScoreInk
// scans the rectangle row by row, and ScoreInkColumns relies on that order to turn an index back
// into a column.
constexpr int kInkLeft = 700, kInkRight = 939, kInkTop = 50, kInkBottom = 89;

// All three channels must be low, so a pure blue of 0, 0, 255 isn't dark. Alpha is ignored.
bool Dark(const uint8_t *px) { return px[0] < 64 && px[1] < 64 && px[2] < 64; }

}  // namespace

std::string ReadPng(const std::string &path, Image *image)
{
    png_image png;
    memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return png.message;
    png.format = PNG_FORMAT_RGBA;
    image->width = static_cast<int>(png.width);
    image->height = static_cast<int>(png.height);
    // PNG_IMAGE_SIZE depends on png.format, so the format has to be set before this.
    image->rgba.assign(PNG_IMAGE_SIZE(png), 0);
    if (!png_image_finish_read(&png, nullptr, image->rgba.data(), 0, nullptr)) {
        std::string error = png.message;
        png_image_free(&png);
        return error;
    }
    return "";
}

std::string ReadGif(const std::string &path,
                    const std::function<void(const Image &picture, int delay)> &frame)
{
    int error = 0;
    GifFileType *gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) return GifErrorString(error);
    if (DGifSlurp(gif) != GIF_OK) {
        // The code must be read before DGifCloseFile frees gif.
        std::string message = GifErrorString(gif->Error);
        DGifCloseFile(gif, &error);
        return message;
    }

    Image picture;
    picture.width = gif->SWidth;
    picture.height = gif->SHeight;
    picture.rgba.assign(static_cast<size_t>(picture.width) * picture.height * 4, 0);
    std::string result;
    for (int i = 0; i < gif->ImageCount && result.empty(); ++i) {
        const SavedImage &img = gif->SavedImages[i];
        const GifImageDesc &d = img.ImageDesc;
        const ColorMapObject *map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        // These values hold for a frame without a graphics control block: no delay and no
        // transparent index.
        GraphicsControlBlock gcb{ DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR };
        DGifSavedExtensionToGCB(gif, i, &gcb);
        // This has to come before the pixel loop, which writes into the picture without checking
        // bounds.
        if (!map || d.Left < 0 || d.Top < 0 || d.Left + d.Width > picture.width ||
            d.Top + d.Height > picture.height) {
            result = "frame " + std::to_string(i) + " lies outside the picture or has no colour map";
            break;
        }
        for (int y = 0; y < d.Height; ++y) {
            for (int x = 0; x < d.Width; ++x) {
                const int index = img.RasterBits[y * d.Width + x];
                // A skipped pixel keeps what earlier frames left there.
                if (index == gcb.TransparentColor || index >= map->ColorCount) continue;
                uint8_t *px = &picture.rgba[(static_cast<size_t>(d.Top + y) * picture.width + d.Left + x) * 4];
                const GifColorType c = map->Colors[index];
                px[0] = c.Red, px[1] = c.Green, px[2] = c.Blue, px[3] = 255;
            }
        }
        // The callback gets the one picture that later frames change, so it must copy what it
        // wants to keep. Disposal waits until it has seen the frame.
        frame(picture, gcb.DelayTime);
        if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
            for (int y = d.Top; y < d.Top + d.Height; ++y)
                memset(&picture.rgba[(static_cast<size_t>(y) * picture.width + d.Left) * 4], 0,
                       static_cast<size_t>(d.Width) * 4);
        }
    }
    DGifCloseFile(gif, &error);
    return result;
}

std::vector<bool> ScoreInk(const Image &image)
{
    std::vector<bool> ink;
    // An image smaller than 940 by 90 gives an empty result, which ScoreInkColumns turns into {-1,
    // -1}.
    if (image.width <= kInkRight || image.height <= kInkBottom) return ink;
    for (int y = kInkTop; y <= kInkBottom; ++y)
        for (int x = kInkLeft; x <= kInkRight; ++x) ink.push_back(Dark(image.At(x, y)));
    return ink;
}

std::pair<int, int> ScoreInkColumns(const Image &image)
{
    std::pair<int, int> columns{ -1, -1 };
    const std::vector<bool> ink = ScoreInk(image);
    const int width = kInkRight - kInkLeft + 1;
    for (size_t i = 0; i < ink.size(); ++i) {
        if (!ink[i]) continue;
        // A row is 240 pixels wide, so index 245 is the second row's column 700 + 5 = 705.
        const int x = kInkLeft + static_cast<int>(i) % width;
        if (columns.first < 0 || x < columns.first) columns.first = x;
        if (x > columns.second) columns.second = x;
    }
    return columns;
}

}  // namespace pkg
