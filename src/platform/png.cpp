/*
 * Turns a page of palette indices into RGB bytes and writes such bytes to a PNG file through
 * libpng. WriteFramePng joins the two steps: FrameRgb picks the output size and hands it back by
 * reference, and WritePng must get that same width and height, since it steps through the buffer
 * by them.
 */
#include "platform/png.h"

#include <png.h>

#include <cstdio>

namespace platform {

std::vector<std::uint8_t> FrameRgb(const std::uint8_t* screen, const Dac& dac, int scale, int& width,
                                   int& height) {
    width = scale > 0 ? 320 * scale : 320;
    height = scale > 0 ? 240 * scale : 200;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    // At scale 1, output rows 2 and 3 both take source row 2 (1000 / 480 and 1400 / 480), and the
    // last row, 239, takes 199.
    for (int y = 0; y < height; ++y) {
        // 200 rows spread over 240K: each output row takes the source row under its centre.
        const int sy = scale > 0 ? (2 * y + 1) * 200 / (2 * height) : y;
        for (int x = 0; x < width; ++x) {
            const int sx = scale > 0 ? x / scale : x;
            const std::uint8_t index = screen[sy * 320 + sx];
            std::uint8_t* out = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            for (int c = 0; c < 3; ++c) out[c] = Dac::To8Bit(dac.Component(index, c));
        }
    }
    return rgb;
}

bool WritePng(const std::string& path, const std::vector<std::uint8_t>& rgb, int width, int height) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports a failed write by jumping back to this setjmp with a nonzero value, which
    // makes ok false and leads on to the clean-up below.
    bool ok = png && info && setjmp(png_jmpbuf(png)) == 0;
    if (ok) {
        png_init_io(png, f);
        png_set_compression_level(png, 1);  // frames are many: speed over size
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y)
            png_write_row(png, rgb.data() + static_cast<std::size_t>(y) * width * 3);
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    // fclose comes first so that the file is closed even when ok is false; its result counts
    // because buffered bytes may only fail to reach the disk here.
    return std::fclose(f) == 0 && ok;
}

bool WriteFramePng(const std::string& path, const std::uint8_t* screen, const Dac& dac, int scale) {
    int w = 0, h = 0;
    auto rgb = FrameRgb(screen, dac, scale, w, h);
    return WritePng(path, rgb, w, h);
}

}  // namespace platform
