// Makes font2.pcx: the 320x80 font picture, ink 15 on 0, as an 8-bit RLE PCX file.
//   gen-font OUT.pcx [OUT.raw]
// The optional second file receives the 25600 decoded pixels, row after row.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string_view>
#include <vector>

#include "glyphs.h"
#include "common/little_endian.h"

namespace {

constexpr int PictureWidth = 320;
constexpr int PictureHeight = 80;
constexpr std::uint8_t Ink = 15;

// The cell grid the text routines cut glyphs from: cells 30 pixels apart, rows at 0, 15, 33, 49.
constexpr int CellPitch = 30;
constexpr int InkLeft = 5;     // first window column that may hold ink
constexpr int InkWidth = 20;   // window columns 5..24
constexpr int InkTop = 1;      // glyphs occupy window rows 1..14; row 15 of the A-J window
                               // is row 0 of the K-T window, so it stays empty everywhere

// The pixel data is padded to this length so the whole file is 4274 bytes.
constexpr std::size_t PixelDataSize = 3377;

struct Cell {
    int x, y;
};

Cell CellOrigin(char code) {
    if (code >= 'A' && code <= 'J') return {CellPitch * (code - 'A'), 0};
    if (code >= 'K' && code <= 'T') return {CellPitch * (code - 'K'), 15};
    if (code >= 'U' && code <= 'Z') return {CellPitch * (code - 'U'), 33};
    return {CellPitch * (code - '0'), 49};
}

using Picture = std::vector<std::uint8_t>;

Picture BuildFontPicture() {
    Picture pic(PictureWidth * PictureHeight, 0);
    for (const GlyphArt& g : Glyphs) {
        const Cell cell = CellOrigin(g.code);
        const int width = static_cast<int>(g.rows[0].size());
        const int left = cell.x + InkLeft + (InkWidth - width) / 2;
        for (int v = 0; v < GlyphRows; ++v)
            for (int u = 0; u < width; ++u)
                if (g.rows[v][u] == '#') pic[(cell.y + InkTop + v) * PictureWidth + left + u] = Ink;
    }
    return pic;
}

// A stretch of one value inside one line, at most 63 long (the longest PCX run).
struct Chunk {
    std::uint8_t value;
    int length;
};

std::vector<Chunk> LineChunks(const std::uint8_t* line) {
    std::vector<Chunk> chunks;
    for (int x = 0; x < PictureWidth; ++x) {
        if (!chunks.empty() && chunks.back().value == line[x] && chunks.back().length < 63)
            ++chunks.back().length;
        else
            chunks.push_back({line[x], 1});
    }
    return chunks;
}

// Shortest code of a chunk: a lone pixel as a literal (all values here are below C0h), else a run.
std::size_t ShortestCode(const Chunk& c) { return c.length == 1 ? 1 : 2; }

// Runs never cross a line end. A chunk of length L costs 2 bytes as one run; splitting off
// k leading literals (k < L) costs k + 2, so up to L - 1 padding bytes fit in each chunk.
// Padding is taken from the first chunks until the data has exactly targetSize bytes.
std::vector<std::uint8_t> EncodeRle(const Picture& pic, std::size_t targetSize) {
    std::vector<std::vector<Chunk>> lines;
    std::size_t shortest = 0;
    for (int y = 0; y < PictureHeight; ++y) {
        lines.push_back(LineChunks(&pic[y * PictureWidth]));
        for (const Chunk& c : lines.back()) shortest += ShortestCode(c);
    }
    if (shortest > targetSize) {
        std::fprintf(stderr, "gen-font: pixel data needs %zu bytes, more than %zu\n", shortest, targetSize);
        return {};
    }
    std::size_t padding = targetSize - shortest;
    std::vector<std::uint8_t> out;
    for (const auto& line : lines) {
        for (const Chunk& c : line) {
            if (c.length == 1) {
                out.push_back(c.value);
                continue;
            }
            const int literals = static_cast<int>(std::min<std::size_t>(padding, c.length - 1));
            padding -= literals;
            out.insert(out.end(), literals, c.value);
            out.push_back(static_cast<std::uint8_t>(0xC0 | (c.length - literals)));
            out.push_back(c.value);
        }
    }
    return out;
}

// The sixteen text-mode colours; entry 15, the ink, is white. The rest of the palette is black.
constexpr std::array<std::uint32_t, 16> TextColours{
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

void PutRgb(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t rgb) {
    out[at] = static_cast<std::uint8_t>(rgb >> 16);
    out[at + 1] = static_cast<std::uint8_t>(rgb >> 8);
    out[at + 2] = static_cast<std::uint8_t>(rgb);
}

std::vector<std::uint8_t> PcxHeader() {
    std::vector<std::uint8_t> h(128, 0);
    h[0] = 0x0A;  // manufacturer
    h[1] = 5;     // version 3.0 and later, with a 256-colour palette
    h[2] = 1;     // run-length encoded
    h[3] = 8;     // bits per pixel and plane
    platform::PutLe16(h, 4, 0);
    platform::PutLe16(h, 6, 0);
    platform::PutLe16(h, 8, PictureWidth - 1);
    platform::PutLe16(h, 10, PictureHeight - 1);
    platform::PutLe16(h, 12, 72);  // dots per inch
    platform::PutLe16(h, 14, 72);
    for (std::size_t i = 0; i < TextColours.size(); ++i) PutRgb(h, 16 + 3 * i, TextColours[i]);
    h[65] = 1;  // planes
    platform::PutLe16(h, 66, PictureWidth);  // bytes per line
    platform::PutLe16(h, 68, 1);             // colour palette
    return h;
}

std::vector<std::uint8_t> PcxPalette() {
    std::vector<std::uint8_t> p(769, 0);
    p[0] = 0x0C;
    for (std::size_t i = 0; i < TextColours.size(); ++i) PutRgb(p, 1 + 3 * i, TextColours[i]);
    return p;
}

bool WriteFile(const char* path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f) std::fprintf(stderr, "gen-font: cannot write %s\n", path);
    return static_cast<bool>(f);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: gen-font OUT.pcx [OUT.raw]\n");
        return 2;
    }
    const Picture pic = BuildFontPicture();
    const std::vector<std::uint8_t> data = EncodeRle(pic, PixelDataSize);
    if (data.size() != PixelDataSize) return 1;

    std::vector<std::uint8_t> file = PcxHeader();
    file.insert(file.end(), data.begin(), data.end());
    const std::vector<std::uint8_t> palette = PcxPalette();
    file.insert(file.end(), palette.begin(), palette.end());

    if (!WriteFile(argv[1], file)) return 1;
    if (argc == 3 && !WriteFile(argv[2], pic)) return 1;
    return 0;
}
