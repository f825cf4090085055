#include "backend/png.h"

#include <png.h>
#include <unistd.h>

#include <array>
#include <cstring>

#include "platform/presentation.h"
#include "backend/fresh_file.h"

namespace backend {
namespace {

// The 256 DAC colours once, instead of three conversions a pixel; each entry as four bytes red,
// green, blue, 0, so that a pixel is one four-byte store.
using PixelTable = std::array<std::uint32_t, 256>;
PixelTable WidenedDac(const platform::Dac& dac) {
    const std::array<std::uint32_t, 256> colours = platform::DacColours(dac);
    PixelTable table{};
    for (int i = 0; i < 256; ++i) {
        const std::uint8_t rgb0[4] = {static_cast<std::uint8_t>(colours[i] >> 16),
                                      static_cast<std::uint8_t>(colours[i] >> 8), static_cast<std::uint8_t>(colours[i]),
                                      0};
        std::memcpy(&table[i], rgb0, 4);
    }
    return table;
}

// One source row through the palette, each pixel repeated scale times. Every store writes one
// byte too many, which the next pixel overwrites; the row's last pixel ends with a three-byte store.
// Unscaled rows, the common case, get a loop of their own without the repeats.
void ExpandRow(const std::uint8_t* source, const PixelTable& table, int scale, std::uint8_t* out) {
    if (scale == 1) {
        for (int x = 0; x < ScreenWidth - 1; ++x, out += 3) std::memcpy(out, &table[source[x]], 4);
    } else {
        for (int x = 0; x < ScreenWidth; ++x) {
            const int fullStores = x < ScreenWidth - 1 ? scale : scale - 1;
            for (int k = 0; k < fullStores; ++k, out += 3) std::memcpy(out, &table[source[x]], 4);
        }
    }
    std::memcpy(out, &table[source[ScreenWidth - 1]], 3);
}

void AppendToVector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
}  // namespace

bool EncodeFramePng(const std::uint8_t* screen, const platform::Dac& dac, int scale, std::vector<std::uint8_t>& out) {
    const int repeat = scale > 0 ? scale : 1;
    const auto [width, height] = platform::FramePicture(scale);
    const PixelTable table = WidenedDac(dac);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
    out.clear();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, AppendToVector, nullptr);
    // Frames are many: the fastest deflate, and no filter search (trying every filter on every row
    // costs more than the deflate itself and gains nothing on these pictures).
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    int lastSource = -1;
    for (int y = 0; y < height; ++y) {
        // A row that repeats the one before goes out again from the same buffer.
        const int sy = platform::SourceRow(y, height);
        if (sy != lastSource) ExpandRow(screen + sy * ScreenWidth, table, repeat, row.data());
        lastSource = sy;
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    int err = 0;
    const int fd = CreateFreshFile(path, 0644, err);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return close(fd) == 0 && done == bytes.size();
}

bool WriteFramePng(const std::string& path, const std::uint8_t* screen, const platform::Dac& dac, int scale) {
    std::vector<std::uint8_t> png;
    return EncodeFramePng(screen, dac, scale, png) && WriteBytes(path, png);
}

}  // namespace backend
