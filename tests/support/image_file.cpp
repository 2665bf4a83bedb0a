// libpng read to its end chunk and giflib's DGifSlurp (every frame and
// extension read): a file cut short anywhere fails.
#include "image_file.h"

#include <gif_lib.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace support {

// Decodes a PNG or GIF into RGBA with the top row first, and reports trouble through ok and error
// in the result. ReadPng has libpng's transforms bring any input to four bytes per pixel and
// writes the rows straight into one buffer. ReadGif loads the whole file, then keeps one picture
// across frames: each is composed on it, shown to the callback and then disposed of, in that
// order. The first frame that cannot be composed ends the loop, and its message makes the result
// not ok.
static_assert(kDisposeDoNot == DISPOSE_DO_NOT, "giflib's value");

namespace {

std::string GifError(int code)
{
    const char *text = GifErrorString(code);  // NULL for codes it does not know
    return text ? text : "error " + std::to_string(code);
}

bool Loops(const SavedImage &image)
{
    for (int e = 0; e < image.ExtensionBlockCount; ++e) {
        const ExtensionBlock &b = image.ExtensionBlocks[e];
        // The length is tested first, so memcmp never reads past a shorter block; the identifier
        // is 11 bytes with no terminator.
        if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 && !memcmp(b.Bytes, "NETSCAPE2.0", 11))
            return true;
    }
    return false;
}

// Lays one frame on the picture; transparent pixels leave what is there.
std::string Compose(const GifFileType *gif, int i, const GraphicsControlBlock &gcb, Image *picture)
{
    const SavedImage &image = gif->SavedImages[i];
    const GifImageDesc &d = image.ImageDesc;
    // A frame's own map wins over the screen's. Both may be null, which the next check refuses.
    const ColorMapObject *map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    // Checked before any write, because the pixel loop and DisposeToBackground index the picture
    // unchecked. A frame 10 wide at Left 95 on a screen 100 wide gives 105 > 100 and is refused.
    if (!map || d.Left < 0 || d.Top < 0 || d.Left + d.Width > picture->width || d.Top + d.Height > picture->height)
        return "frame " + std::to_string(i) + " has no colour map or lies outside the screen";
    for (int y = 0; y < d.Height; ++y) {
        for (int x = 0; x < d.Width; ++x) {
            const int index = image.RasterBits[y * d.Width + x];
            // Comes before the map check, so a transparent index may lie beyond the colour map.
            if (index == gcb.TransparentColor) continue;
            if (index >= map->ColorCount) return "frame " + std::to_string(i) + ": index beyond the colour map";
            const GifColorType &c = map->Colors[index];
            uint8_t *p = &picture->rgba[(static_cast<size_t>(d.Top + y) * picture->width + d.Left + x) * 4];
            p[0] = c.Red, p[1] = c.Green, p[2] = c.Blue, p[3] = 255;
        }
    }
    return "";
}

// Zeroes the frame's own rectangle, which leaves it transparent black, not the screen's background
// colour.
void DisposeToBackground(const GifImageDesc &d, Image *picture)
{
    for (int y = d.Top; y < d.Top + d.Height; ++y)
        memset(&picture->rgba[(static_cast<size_t>(y) * picture->width + d.Left) * 4], 0, static_cast<size_t>(d.Width) * 4);
}

}  // namespace

// Every row and the end chunk are read, so a file cut anywhere fails.
Png ReadPng(const std::string &path)
{
    Png png;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) {
        png.error = path + ": cannot open it";
        return png;
    }
    png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(reader);
    std::vector<png_bytep> rows;
    // An error in a later libpng call jumps back to here with a nonzero value. A fresh Png is
    // returned, so no half-read picture gets out.
    if (setjmp(png_jmpbuf(reader))) {
        png_destroy_read_struct(&reader, &info, nullptr);
        fclose(f);
        Png broken;
        broken.error = path + ": libpng cannot decode it";
        return broken;
    }
    png_init_io(reader, f);
    png_read_info(reader, info);
    const int type = png_get_color_type(reader, info);
    // Read before the transforms are set, so it tells the file's own format; a palette file still
    // decodes but leaves this false.
    png.eightBitColour = png_get_bit_depth(reader, info) == 8 && (type == PNG_COLOR_TYPE_RGB || type == PNG_COLOR_TYPE_RGB_ALPHA);
    png_set_expand(reader);
    png_set_strip_16(reader);
    png_set_gray_to_rgb(reader);
    png_set_add_alpha(reader, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(reader);
    png_read_update_info(reader, info);
    png.width = static_cast<int>(png_get_image_width(reader, info));
    png.height = static_cast<int>(png_get_image_height(reader, info));
    png.rgba.resize(static_cast<size_t>(png.width) * png.height * 4);
    // The row pointers point into rgba, so it must not be resized from here until the image is
    // read.
    for (int y = 0; y < png.height; ++y) rows.push_back(&png.rgba[static_cast<size_t>(y) * png.width * 4]);
    png_read_image(reader, rows.data());
    png_read_end(reader, nullptr);
    png_destroy_read_struct(&reader, &info, nullptr);
    fclose(f);
    png.ok = true;
    return png;
}

Gif ReadGif(const std::string &path, const GifFrameFn &frame)
{
    Gif out;
    int error = 0;
    GifFileType *gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) {
        out.error = path + ": " + GifError(error);
        return out;
    }
    if (DGifSlurp(gif) != GIF_OK) {
        // The message is taken before the close, which frees gif.
        out.error = path + ": " + GifError(gif->Error);
        DGifCloseFile(gif, &error);
        return out;
    }
    out.width = gif->SWidth;
    out.height = gif->SHeight;
    Image picture;
    picture.width = out.width;
    picture.height = out.height;
    picture.rgba.assign(static_cast<size_t>(out.width) * out.height * 4, 0);
    for (int i = 0; i < gif->ImageCount && out.error.empty(); ++i) {
        GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, -1, NO_TRANSPARENT_COLOR};
        // Delay -1 tells a frame without a control block from one whose delay is 0.
        if (DGifSavedExtensionToGCB(gif, i, &gcb) != GIF_OK) gcb.DelayTime = -1;
        out.delays.push_back(gcb.DelayTime);
        out.disposals.push_back(gcb.DisposalMode);
        out.loops |= Loops(gif->SavedImages[i]);
        out.error = Compose(gif, i, gcb, &picture);
        if (!out.error.empty()) break;
        if (frame) frame(i, picture, gcb.DelayTime);
        // Comes after the callback, which thus sees the frame whole, while the next frame is laid
        // on the cleared area.
        if (gcb.DisposalMode == DISPOSE_BACKGROUND) DisposeToBackground(gif->SavedImages[i].ImageDesc, &picture);
    }
    out.ok = out.error.empty();
    DGifCloseFile(gif, &error);
    return out;
}

}  // namespace support
