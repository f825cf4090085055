// Draws the desktop icons: a bold "Z" in the logo's white on a rounded square of the amber of its
// tunnel of rays. Each size is drawn for itself, the bars on whole pixels, so that the letter stays
// sharp and readable down to 16 pixels; edges are the exact coverage of 8x8 samples a pixel.
//   gen-icons OUTDIR NAME
// writes OUTDIR/NxN/apps/NAME.png for N in 16, 22, 24, 32, 48, 64, 128 and 256 (the layout of the
// hicolor icon theme, so OUTDIR can be installed as share/icons/hicolor).
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int IconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
constexpr int Samples = 8;  // per pixel and axis

struct Colour {
    double r, g, b;
};
// The logo's letters and the rays behind them, bright at the top and dark at the bottom.
constexpr Colour LetterTop{251, 251, 251}, LetterBottom{207, 207, 223};
constexpr Colour GroundTop{89, 65, 0}, GroundBottom{16, 12, 0};

Colour Mix(Colour a, Colour b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// The shapes of one icon, in pixels from its top left corner.
struct Layout {
    double size, radius;             // the rounded square
    double left, right, top, bottom;  // the letter's box
    double bar;                      // thickness of the top and bottom bars
    double slant;                    // width of the diagonal, measured along a row
};

Layout LayoutFor(int size) {
    const double margin = std::max(2, static_cast<int>(std::lround(size * 0.14)));
    const double bar = std::max(3, static_cast<int>(std::lround(size * 0.19)));
    return {double(size), size / 8.0, margin, size - margin, margin, size - margin, bar, bar * 1.5};
}

bool InGround(const Layout& l, double x, double y) {
    const double cx = std::clamp(x, l.radius, l.size - l.radius), cy = std::clamp(y, l.radius, l.size - l.radius);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= l.radius * l.radius;
}

bool InLetter(const Layout& l, double x, double y) {
    if (x < l.left || x >= l.right || y < l.top || y >= l.bottom) return false;
    if (y < l.top + l.bar || y >= l.bottom - l.bar) return true;
    // The diagonal runs from the top bar's right end to the bottom bar's left end.
    const double t = (y - l.top) / (l.bottom - l.top);
    const double from = l.right - l.slant + t * (l.left - (l.right - l.slant));
    return x >= from && x < from + l.slant;
}

std::vector<std::uint8_t> Draw(int size) {
    const Layout l = LayoutFor(size);
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4);
    for (int y = 0; y < size; ++y) {
        const double t = (y + 0.5) / size;
        const Colour letter = Mix(LetterTop, LetterBottom, t), ground = Mix(GroundTop, GroundBottom, t);
        for (int x = 0; x < size; ++x) {
            int inGround = 0, inLetter = 0;
            for (int sy = 0; sy < Samples; ++sy)
                for (int sx = 0; sx < Samples; ++sx) {
                    const double px = x + (sx + 0.5) / Samples, py = y + (sy + 0.5) / Samples;
                    inGround += InGround(l, px, py);
                    inLetter += InLetter(l, px, py);
                }
            const Colour c = inGround ? Mix(ground, letter, double(inLetter) / inGround) : ground;
            std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * size + x) * 4];
            p[0] = static_cast<std::uint8_t>(std::lround(c.r));
            p[1] = static_cast<std::uint8_t>(std::lround(c.g));
            p[2] = static_cast<std::uint8_t>(std::lround(c.b));
            p[3] = static_cast<std::uint8_t>(std::lround(255.0 * inGround / (Samples * Samples)));
        }
    }
    return rgba;
}

bool WritePng(const std::string& path, int size, const std::vector<std::uint8_t>& rgba) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(size);
    image.height = static_cast<png_uint_32>(size);
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: gen-icons OUTDIR NAME\n", stderr);
        return 2;
    }
    for (int size : IconSizes) {
        const std::string sizeDir = std::string(argv[1]) + "/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
        std::error_code error;
        std::filesystem::create_directories(sizeDir, error);
        const std::string path = sizeDir + "/" + argv[2] + ".png";
        if (error || !WritePng(path, size, Draw(size))) {
            std::fprintf(stderr, "gen-icons: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
