#include "gfx/font.h"

#include "common/arithmetic.h"
#include "platform/random.h"

namespace {
constexpr int CellPitch = 30;
constexpr int WindowWidth = 32;
constexpr int WindowHeight = 16;
constexpr int Advance = 18;
constexpr int FontPitch = 320;

struct CellOrigin {
    int column;
    int row;
};

unsigned char UpCase(unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c; }

// The four glyph rows of the picture; codes outside the letters and digits follow the same
// arithmetic and land wherever it takes them.
CellOrigin CellOf(unsigned char c) {
    if (c >= 'A' && c <= 'J') return {CellPitch * (c - 'A'), 0};
    if (c >= 'K' && c <= 'T') return {CellPitch * (c - 'K'), 15};
    if (c >= 'U') return {CellPitch * (c - 'U'), 33};
    return {CellPitch * (c - '0'), 49};
}

// Walks the string: one jitter draw per character (spaces too), then every ink pixel of the glyph's
// window that falls inside rows 0..rows-1 and columns 0..columns-1 goes to plot(row, column, ink).
template <typename Plot>
void DrawString(const std::string& s, std::int16_t x, std::int16_t y, const Page& fontPage, int rows,
                int columns, Plot plot) {
    for (const char ch : s) {
        const int jitter = Random(3);
        const unsigned char c = UpCase(static_cast<unsigned char>(ch));
        if (c != ' ') {
            const CellOrigin cell = CellOf(c);
            for (int v = 0; v < WindowHeight; ++v) {
                const int row = y + jitter + v;
                if (row < 0 || row >= rows) continue;
                for (int u = 0; u < WindowWidth; ++u) {
                    const std::uint8_t p =
                        fontPage[PageIndex((cell.row + v) * FontPitch + cell.column + u)];
                    if (p == 0) continue;
                    const int column = x + u;
                    if (column < 0 || column >= columns) continue;
                    plot(row, column, p);
                }
            }
        }
        x = static_cast<std::int16_t>(x + Advance);
    }
}
}  // namespace

void DrawText(std::string s, std::int16_t x, std::int16_t y, const Page& fontPage, Page& destPage,
              std::uint8_t colour) {
    DrawString(s, x, y, fontPage, 199, 319, [&](int row, int column, std::uint8_t) {
        destPage[PageIndex(row * 320 + column)] = colour;
    });
}

void DrawTextSquare(std::string s, std::int16_t x, std::int16_t y, const Page& fontPage, Page& destSeg,
                    std::uint8_t colour) {
    DrawString(s, x, y, fontPage, 255, 255, [&](int row, int column, std::uint8_t) {
        destSeg[PageIndex(row * 256 + column)] = colour;
    });
}

void AddText(std::string s, std::int16_t x, std::int16_t y, const Page& fontPage, Page& destPage) {
    DrawString(s, x, y, fontPage, 199, 319, [&](int row, int column, std::uint8_t ink) {
        std::uint8_t& d = destPage[PageIndex(row * 320 + column)];
        const auto sum = static_cast<std::uint8_t>(d + ink);
        d = sum > 127 ? 127 : sum;
    });
}
