// Makes the desktop icons from one frame of the show: the centre square of the frame, averaged down
// to each of the usual icon sizes. The small ones take only the middle half of that square, so that
// at 16 pixels the bright centre still fills the icon.
//   gen-icons FRAME.png OUTDIR NAME
// writes OUTDIR/NxN/apps/NAME.png for N in 16, 22, 24, 32, 48, 64, 128 and 256 (the layout of the
// hicolor icon theme, so OUTDIR can be installed as share/icons/hicolor).
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int IconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
constexpr int LargestCloseUp = 32;

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // rows top down, three bytes a pixel
};

bool ReadPng(const std::string& path, Picture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) != 0;
}

bool WritePng(const std::string& path, const Picture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path.c_str(), 0, picture.rgb.data(), 0, nullptr) != 0;
}

// How much of source pixel i (one unit wide) lies in the span [from, to).
double Overlap(int i, double from, double to) { return std::max(0.0, std::min<double>(i + 1, to) - std::max<double>(i, from)); }

// The square of side `side` at (left, top) of source, scaled to size x size: every icon pixel is the
// area-weighted mean of the source pixels it covers, so no detail is dropped and none is invented.
Picture ScaleSquare(const Picture& source, int left, int top, int side, int size) {
    Picture icon{size, size, std::vector<std::uint8_t>(static_cast<std::size_t>(size) * size * 3)};
    const double step = static_cast<double>(side) / size;
    for (int y = 0; y < size; ++y) {
        const double y0 = top + y * step, y1 = y0 + step;
        for (int x = 0; x < size; ++x) {
            const double x0 = left + x * step, x1 = x0 + step;
            double sum[3] = {0, 0, 0};
            for (int sy = static_cast<int>(y0); sy < y1; ++sy) {
                const double wy = Overlap(sy, y0, y1);
                for (int sx = static_cast<int>(x0); sx < x1; ++sx) {
                    const double w = wy * Overlap(sx, x0, x1);
                    const std::uint8_t* p = &source.rgb[(static_cast<std::size_t>(sy) * source.width + sx) * 3];
                    for (int c = 0; c < 3; ++c) sum[c] += w * p[c];
                }
            }
            std::uint8_t* q = &icon.rgb[(static_cast<std::size_t>(y) * size + x) * 3];
            for (int c = 0; c < 3; ++c) q[c] = static_cast<std::uint8_t>(std::min(255.0, sum[c] / (step * step) + 0.5));
        }
    }
    return icon;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: gen-icons FRAME.png OUTDIR NAME\n", stderr);
        return 2;
    }
    Picture frame;
    if (!ReadPng(argv[1], frame)) {
        std::fprintf(stderr, "gen-icons: cannot read the picture %s\n", argv[1]);
        return 1;
    }
    const int side = std::min(frame.width, frame.height);
    if (side < IconSizes[std::size(IconSizes) - 1]) {
        std::fprintf(stderr, "gen-icons: %s is %dx%d; the largest icon needs a square of %d pixels\n", argv[1],
                     frame.width, frame.height, IconSizes[std::size(IconSizes) - 1]);
        return 1;
    }
    for (int size : IconSizes) {
        const int cut = size <= LargestCloseUp ? side / 2 : side;
        const int left = (frame.width - cut) / 2;
        const int top = (frame.height - cut) / 2;
        const std::string sizeDir = std::string(argv[2]) + "/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
        std::error_code error;
        std::filesystem::create_directories(sizeDir, error);
        const std::string path = sizeDir + "/" + argv[3] + ".png";
        if (error || !WritePng(path, ScaleSquare(frame, left, top, cut, size))) {
            std::fprintf(stderr, "gen-icons: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
