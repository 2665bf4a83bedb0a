// Decodes capture files completely, with libpng and giflib, for tests that
// hold their pixels against a picture: a PNG as RGBA, a GIF frame by frame as
// the player would see it.
#pragma once

#include <gif_lib.h>
#include <png.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace capture {

// ---- PNG ------------------------------------------------------------------

struct Png {
    bool ok = false;
    int width = 0, height = 0;
    bool eightBitColour = false;
    // Four bytes a pixel, rows from the top with no padding.
    std::vector<uint8_t> rgba;
};

inline Png ReadPng(const std::string &path)
{
    Png png;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return png;
    // Describes the file as stored, so it must be read before format is overwritten with the
    // wanted output. Grey, 16-bit (linear) and palette images give false; an alpha channel makes
    // no difference.
    png.eightBitColour = (image.format & PNG_FORMAT_FLAG_COLOR) && !(image.format & PNG_FORMAT_FLAG_LINEAR) &&
                         !(image.format & PNG_FORMAT_FLAG_COLORMAP);
    image.format = PNG_FORMAT_RGBA;
    png.width = static_cast<int>(image.width);
    png.height = static_cast<int>(image.height);
    // The size follows from the format just set: 10 by 5 pixels take 200 bytes.
    png.rgba.resize(PNG_IMAGE_SIZE(image));
    // A failure here leaves ok false although width and height are already filled in, so callers
    // must look at ok first.
    png.ok = png_image_finish_read(&image, nullptr, png.rgba.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return png;
}

// ---- GIF ------------------------------------------------------------------

struct Gif {
    bool ok = false;
    std::string error;
    int width = 0, height = 0;
    std::vector<int> delays;     // centiseconds, per frame
    std::vector<int> disposals;  // per frame
    bool loops = false;          // has the NETSCAPE2.0 extension
};

// Decodes the whole file with DGifSlurp and composes its frames in order;
// `frame` sees the picture after each.
inline Gif ReadGif(const std::string &path,
                   const std::function<void(int, const std::vector<uint8_t> &)> &frame = nullptr)
{
    Gif out;
    int error = 0;
    GifFileType *gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) {
        out.error = GifErrorString(error);
        return out;
    }
    if (DGifSlurp(gif) != GIF_OK) {
        // Taken before the close, which frees gif.
        out.error = GifErrorString(gif->Error);
        DGifCloseFile(gif, &error);
        return out;
    }
    out.width = gif->SWidth;
    out.height = gif->SHeight;
    // Starts fully transparent and is kept from frame to frame, so a frame smaller than the screen
    // changes only its own rectangle.
    std::vector<uint8_t> canvas(static_cast<size_t>(out.width) * out.height * 4, 0);
    out.ok = true;
    for (int i = 0; i < gif->ImageCount && out.ok; ++i) {
        const SavedImage &image = gif->SavedImages[i];
        const GifImageDesc &d = image.ImageDesc;
        // A frame's own colour map takes precedence over the file's shared one.
        const ColorMapObject *map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        GraphicsControlBlock gcb{};
        // -1 marks a frame without a graphics control block, as distinct from a stored delay of 0.
        if (DGifSavedExtensionToGCB(gif, i, &gcb) != GIF_OK) gcb.DelayTime = -1;
        out.delays.push_back(gcb.DelayTime);
        out.disposals.push_back(gcb.DisposalMode);
        for (int e = 0; e < image.ExtensionBlockCount; ++e) {
            const ExtensionBlock &b = image.ExtensionBlocks[e];
            // The length is tested first so that memcmp stays inside the block. Only the
            // identifier is looked at, not the repeat count.
            if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 && !memcmp(b.Bytes, "NETSCAPE2.0", 11))
                out.loops = true;
        }
        // Keeps the writes below inside the canvas: on a screen 100 wide, a frame at 60 with width
        // 50 reaches 110 and is refused.
        if (!map || d.Left < 0 || d.Top < 0 || d.Left + d.Width > out.width || d.Top + d.Height > out.height) {
            out.ok = false;
            out.error = "frame " + std::to_string(i) + " has no colour map or lies outside the screen";
            break;
        }
        for (int y = 0; y < d.Height; ++y) {
            for (int x = 0; x < d.Width; ++x) {
                int index = image.RasterBits[y * d.Width + x];
                if (index >= map->ColorCount) {
                    out.ok = false;
                    out.error = "index beyond the colour map";
                }
                // The modulo keeps the lookup in range after a bad index: 5 in a map of 4 colours
                // reads entry 1. The frame is finished, then the loop ends because ok is false.
                const GifColorType &c = map->Colors[index % map->ColorCount];
                uint8_t *p = &canvas[(static_cast<size_t>(d.Top + y) * out.width + d.Left + x) * 4];
                p[0] = c.Red, p[1] = c.Green, p[2] = c.Blue, p[3] = 255;
            }
        }
        // The canvas is passed by reference and drawn on again for the next frame, so a callback
        // that wants to keep a picture must copy it.
        if (frame) frame(i, canvas);
    }
    DGifCloseFile(gif, &error);
    return out;
}

// A capture file that decodes completely, whichever kind it is.
inline bool Decodes(const std::string &name)
{
    // Requiring more than four characters keeps size() - 4 from wrapping around and refuses a bare
    // ".png". The match is case-sensitive, and other endings count as not decoding.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) return ReadPng(name).ok;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".gif") == 0) return ReadGif(name).ok;
    return false;
}

}  // namespace capture
