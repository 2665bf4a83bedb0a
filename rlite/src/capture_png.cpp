// PNG encoding with libpng, fast rather than small: a capture must be on disk
// in moments, and the pictures are mostly flat colour.
#include "capture_png.h"

#include <png.h>

#include <cstdio>
#include <cstring>

#include "capture_file.h"

namespace rl {

namespace {

struct PngSink {
    CaptureFile *file;
    char message[128];
};

void OnPngError(png_structp png, png_const_charp message)
{
    auto *sink = static_cast<PngSink *>(png_get_error_ptr(png));
    snprintf(sink->message, sizeof sink->message, "%s", message);
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void OnPngWrite(png_structp png, png_bytep data, size_t size)
{
    auto *sink = static_cast<PngSink *>(png_get_io_ptr(png));
    if (!sink->file->Write(data, size)) png_error(png, "write failed");
}

void OnPngFlush(png_structp) {}

// Kept apart from WritePng so that nothing with a destructor lives across setjmp.
bool Encode(png_structp png, png_infop info, const uint8_t *rgba, int width, int height)
{
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(png, info);
    png_set_filler(png, 0, PNG_FILLER_AFTER);  // drops the alpha byte of each pixel
    for (int y = 0; y < height; ++y) png_write_row(png, rgba + static_cast<size_t>(y) * width * 4);
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

const char *WritePng(CaptureFile &file, const uint8_t *rgba, int width, int height)
{
    static thread_local PngSink sink;
    sink = PngSink{&file, "out of memory"};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, OnPngError, OnPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = info != nullptr;
    if (ok) {
        png_set_write_fn(png, &sink, OnPngWrite, OnPngFlush);
        ok = Encode(png, info, rgba, width, height);
    }
    png_destroy_write_struct(&png, &info);
    if (ok && file.Flush()) return nullptr;
    return file.Error() ? strerror(file.Error()) : sink.message;
}

}  // namespace rl
