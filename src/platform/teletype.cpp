/*
 * Keeps a text cursor and draws characters straight into the caller's screen page. Put moves the
 * cursor first and scrolls afterwards, so the row is back within 0..24 before the next Draw relies
 * on it.
 */
#include "platform/teletype.h"

#include <algorithm>

#include "platform/display.h"

namespace platform {

void GraphicsTeletype::Put(unsigned char c, std::uint8_t* screen) {
    switch (c) {
        case 0x07:  // bell: no picture, no move
            break;
        case 0x08:
            if (column_ > 0) --column_;
            break;
        case 0x0A:
            ++row_;
            break;
        case 0x0D:
            column_ = 0;
            break;
        default:
            Draw(c, screen);
            if (++column_ == Columns) {
                column_ = 0;
                ++row_;
            }
            break;
    }
    // One test serves both the line feed and the wrap after column 39, since each adds a single
    // row.
    if (row_ == Rows) {
        ScrollUp(screen);
        row_ = Rows - 1;
    }
}

void GraphicsTeletype::Draw(unsigned char c, std::uint8_t* screen) const {
    std::uint8_t* cell = screen + (row_ * TeletypeCell * ScreenWidth) + column_ * TeletypeCell;
    for (int y = 0; y < TeletypeCell; ++y, cell += ScreenWidth) {
        const std::uint8_t bits = TeletypeFont[c][y];
        for (int x = 0; x < TeletypeCell; ++x) cell[x] = bits & (0x80 >> x) ? Colour : 0;
    }
}

void GraphicsTeletype::ScrollUp(std::uint8_t* screen) {
    constexpr int CellRowBytes = TeletypeCell * ScreenWidth;
    // Copying forwards is right for this overlap, because the destination lies before the source.
    std::copy(screen + CellRowBytes, screen + FrameBytes, screen);
    std::fill(screen + FrameBytes - CellRowBytes, screen + FrameBytes, std::uint8_t{0});
}

}  // namespace platform
