#pragma once
// Text written while the screen is in graphics mode, drawn into the screen page as the video
// BIOS's teletype output draws it in mode 13h: 8x8 characters in 40 columns and 25 rows, each cell
// drawn whole (ink in the teletype's colour, the rest 0), the cursor moving on after each character
// and to the next row after the last column; carriage return, line feed, backspace and bell move
// the cursor (the bell only sounds); past the last row the picture scrolls up by one row of cells.
#include <array>
#include <cstdint>

namespace platform {

constexpr int TeletypeCell = 8;
// One row of bits a cell row, the leftmost pixel in bit 7.
using TeletypeFontTable = std::array<std::array<std::uint8_t, TeletypeCell>, 256>;
// The printable ASCII characters (20h..7Eh); every other byte is a blank cell.
extern const TeletypeFontTable TeletypeFont;

class GraphicsTeletype {
public:
    static constexpr int Columns = 40;
    static constexpr int Rows = 25;
    // DOS writes its standard output through the BIOS teletype with colour 7: the light grey of
    // the palette a mode set loads.
    static constexpr std::uint8_t Colour = 7;

    void Home() { column_ = row_ = 0; }  // as a mode set leaves it
    // One byte onto the screen page (320x200, a byte a pixel).
    void Put(unsigned char c, std::uint8_t* screen);
    int Column() const { return column_; }  // from 0
    int Row() const { return row_; }

private:
    void Draw(unsigned char c, std::uint8_t* screen) const;
    static void ScrollUp(std::uint8_t* screen);

    int column_ = 0;
    int row_ = 0;
};

}  // namespace platform
