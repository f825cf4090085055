/*
 * Each character cell is turned into colour numbers through its font glyph, and a separate table
 * gives those numbers their colours. The two halves share only TextInk and TextPaper. Every pixel
 * is written on each call, so the buffer needs no clearing beforehand.
 */
#include "backend/text_mode.h"

#include <array>

#include "backend/console_font.h"

namespace backend {
namespace {
constexpr int CellW = 9;
constexpr int CellH = 16;
constexpr int CursorTop = 14;
constexpr int CursorBottom = 15;

// In nine-dot mode the ninth column repeats the eighth for the line-drawing characters, so that
// their lines join; it is blank for all others.
bool RepeatsLastColumn(unsigned char c) { return c >= 0xC0 && c <= 0xDF; }
}  // namespace

const std::uint32_t* TextModeColours() {
    // Built on the first call and kept until the program ends, so the returned pointer stays
    // valid.
    static const std::array<std::uint32_t, 256> colours = [] {
        std::array<std::uint32_t, 256> c;
        c.fill(0xFF000000u);
        c[TextInk] = 0xFFAAAAAAu;
        return c;
    }();
    return colours.data();
}

void DrawTextMode(const platform::TextScreen& screen, bool cursorShown, std::uint8_t* pixels) {
    using platform::TextScreen;
    for (int row = 1; row <= TextScreen::Rows; ++row)
        for (int column = 1; column <= TextScreen::Columns; ++column) {
            const unsigned char c = screen.Cell(column, row);
            const auto& glyph = ConsoleFont[c];
            const bool cursorHere = cursorShown && column == screen.WhereX() && row == screen.WhereY();
            // Rows and columns count from 1: row 2, column 3 starts at 1 * 16 * 720 + 2 * 9 =
            // 11538.
            std::uint8_t* cell = pixels + static_cast<std::ptrdiff_t>(row - 1) * CellH * TextModeWidth +
                                 (column - 1) * CellW;
            for (int y = 0; y < CellH; ++y) {
                const bool underline = cursorHere && y >= CursorTop && y <= CursorBottom;
                // Nine bits, leftmost pixel in bit 8: a glyph byte 81h gives 102h, or 103h where
                // the last column repeats.
                const unsigned bits = glyph[y] << 1 | (RepeatsLastColumn(c) ? glyph[y] & 1 : 0);
                std::uint8_t* line = cell + static_cast<std::ptrdiff_t>(y) * TextModeWidth;
                for (int x = 0; x < CellW; ++x) line[x] = underline || (bits >> (8 - x) & 1) ? TextInk : TextPaper;
            }
        }
}

}  // namespace backend
