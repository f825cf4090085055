// Text written while the screen is in graphics mode: drawn on the screen page as the BIOS teletype
// draws it in mode 13h, and still kept on the text screen and its mirror.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gfx/vga.h"
#include "machine_fixture.h"
#include "platform/console.h"
#include "platform/dac.h"
#include "platform/teletype.h"

namespace {

using platform::GraphicsTeletype;
using platform::TeletypeFont;
using platform::TextScreen;

// Differs from the ink 7 and the background 0, so a pixel nobody touched can be told from one that
// was drawn or cleared.
constexpr std::uint8_t Picture = 0x33;  // what the screen showed before the text came

// Position in cells, counted from 0 at the top left, where the character stands after any
// scrolling.
struct Cell {
    int column, row;
    char c;
};

// The screen as the cells were drawn: each 8x8 cell whole, ink 7 on 0; scrolled rows of cells at
// the bottom 0, everything else the picture.
std::vector<std::uint8_t> Expected(const std::vector<Cell>& cells, int clearedRows) {
    std::vector<std::uint8_t> page(FrameBytes, Picture);
    // One row of cells is 8 * 320 = 2560 bytes. The picture is a single colour, so scrolling
    // leaves it as it was and only the rows that come in at the bottom have to be set.
    std::fill(page.end() - clearedRows * 8 * ScreenWidth, page.end(), std::uint8_t{0});
    // The index is cast to unsigned because a plain char such as 0x91 can be negative.
    for (const Cell& cell : cells)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                page[(cell.row * 8 + y) * ScreenWidth + cell.column * 8 + x] =
                    TeletypeFont[static_cast<unsigned char>(cell.c)][y] & (0x80 >> x) ? 7 : 0;
    return page;
}

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The cell's first differing pixel, for a readable failure.
std::string FirstDifference(const std::vector<std::uint8_t>& shown, const std::vector<std::uint8_t>& expected) {
    // Both pages must hold FrameBytes bytes. An empty result means they are equal, which is what
    // the caller compares with.
    for (int i = 0; i < FrameBytes; ++i)
        if (shown[i] != expected[i])
            return "pixel (" + std::to_string(i % ScreenWidth) + ", " + std::to_string(i / ScreenWidth) +
                   ") in cell (" + std::to_string(i % ScreenWidth / 8) + ", " + std::to_string(i / ScreenWidth / 8) +
                   ") is " + std::to_string(shown[i]) + ", not " + std::to_string(expected[i]);
    return {};
}

TEST(GraphicsTeletype, DrawsTheCellsAtTheTextPositionAndScrollsAtTheBottom) {
    struct Case {
        const char* what;
        std::string text;
        enum { Write, WriteLn, Bytes } how;  // through the text screen, or byte by byte to the teletype
        std::vector<Cell> cells;
        int column, row;  // the cursor after it
        int clearedRows;
    };
    // The W's are written in row 24, the last one; filling column 39 scrolls at once, so they end
    // up in row 23.
    std::vector<Cell> fullRow;
    for (int c = 0; c < 40; ++c) fullRow.push_back({c, 23, 'W'});
    // A line feed through the text screen also returns to column 0, while the same byte put
    // straight to the teletype keeps the column, so "c" lands in column 2. In the first scroll
    // case Y starts in row 1 and 23 line feeds lead to row 24 for Z; the line end then moves Y to
    // row 0 and Z to row 23 and leaves the cursor in row 24.
    const Case cases[] = {
        {"plain text", "Hi!", Case::Write, {{0, 0, 'H'}, {1, 0, 'i'}, {2, 0, '!'}}, 3, 0, 0},
        {"a line ends with CR LF", "ab", Case::WriteLn, {{0, 0, 'a'}, {1, 0, 'b'}}, 0, 1, 0},
        {"line feed alone keeps the column", "ab\nc", Case::Bytes, {{0, 0, 'a'}, {1, 0, 'b'}, {2, 1, 'c'}}, 3, 1, 0},
        {"carriage return alone keeps the row", "ab\x0D" "c", Case::Write, {{0, 0, 'c'}, {1, 0, 'b'}}, 1, 0, 0},
        {"the next line after a message", "\nModule", Case::Write,
         {{0, 1, 'M'}, {1, 1, 'o'}, {2, 1, 'd'}, {3, 1, 'u'}, {4, 1, 'l'}, {5, 1, 'e'}}, 6, 1, 0},
        {"wrap after column 40", Repeat("x", 40) + "y", Case::Write,
         [] {
             std::vector<Cell> cells;
             for (int c = 0; c < 40; ++c) cells.push_back({c, 0, 'x'});
             cells.push_back({0, 1, 'y'});
             return cells;
         }(),
         1, 1, 0},
        {"backspace steps back over a cell without erasing it", "ab\bc", Case::Write, {{0, 0, 'a'}, {1, 0, 'c'}}, 2, 0, 0},
        {"backspace stops at column 0", "\b\bz", Case::Write, {{0, 0, 'z'}}, 1, 0, 0},
        {"bell draws nothing and stays", "a\ab", Case::Write, {{0, 0, 'a'}, {1, 0, 'b'}}, 2, 0, 0},
        {"a line feed in the last row scrolls up by 8 pixel rows", "\nY" + Repeat("\n", 23) + "Z", Case::WriteLn,
         {{0, 0, 'Y'}, {0, 23, 'Z'}}, 0, 24, 1},
        {"filling the last row scrolls at once", Repeat("\n", 24) + Repeat("W", 40), Case::Write, fullRow, 0, 24, 1},
        {"two scrolls", Repeat("\n", 24) + "V\n\n", Case::Write, {{0, 22, 'V'}}, 0, 24, 2},
        {"a byte without a glyph is a blank cell", "\x01\x91", Case::Write, {{0, 0, '\x01'}, {1, 0, '\x91'}}, 2, 0, 0},
    };
    for (const Case& c : cases) {
        // A whole 64 KB page as the drawing code may address it; it is cut to the visible part
        // before the comparison.
        std::vector<std::uint8_t> screen(65536, Picture);
        TextScreen text;
        text.DrawOnGraphicsScreen(screen.data());
        GraphicsTeletype bytes;
        if (c.how == Case::Write) text.Write(c.text);
        if (c.how == Case::WriteLn) text.WriteLn(c.text);
        if (c.how == Case::Bytes)
            for (unsigned char b : c.text) bytes.Put(b, screen.data());
        // Each case uses one of the two teletypes, and the cursor has to be read from the one that
        // drew.
        const GraphicsTeletype& teletype = c.how == Case::Bytes ? bytes : text.Teletype();
        screen.resize(FrameBytes);
        EXPECT_EQ(FirstDifference(screen, Expected(c.cells, c.clearedRows)), "") << c.what;
        EXPECT_EQ(teletype.Column(), c.column) << c.what;
        EXPECT_EQ(teletype.Row(), c.row) << c.what;
    }
}

TEST(GraphicsTeletype, GlyphsAreEightByEightWithTheLeftmostPixelInBitSeven) {
    // 'H' drawn in columns 1..5, a blank column 0 and two blank ones at the right, row 7 empty.
    const std::array<std::uint8_t, 8> h{0x44, 0x44, 0x44, 0x7C, 0x44, 0x44, 0x44, 0x00};
    // 0x44 sets bits 6 and 2, which are columns 1 and 5, the two uprights; 0x7C fills columns 1 to
    // 5 for the bar.
    EXPECT_EQ(TeletypeFont['H'], h);
    EXPECT_EQ(TeletypeFont['g'][7], 0x38) << "descenders reach the last row";
    for (int c = 0; c < 256; ++c) {
        bool ink = false;
        for (std::uint8_t bits : TeletypeFont[c]) ink = ink || bits != 0;
        // Exactly the codes 0x21 to 0x7E have ink. Space, control codes, 0x7F and the upper half
        // are blank cells.
        EXPECT_EQ(ink, c > 0x20 && c < 0x7F) << c;
    }
}

class Watcher : public platform::TextWatcher {
public:
    void TextChanged() override { ++changes; }
    // Keeps only the address, which is enough to tell which screen was drawn on and how often.
    void GraphicsTextDrawn(const std::uint8_t* screen) override { drawn.push_back(screen); }
    int changes = 0;
    std::vector<const std::uint8_t*> drawn;
};

TEST(GraphicsTeletype, TheTextScreenAndItsMirrorAreKeptAsInTextMode) {
    char* data = nullptr;
    std::size_t size = 0;
    // data and size are valid only after a flush or close, and the buffer is the caller's to free.
    std::FILE* out = open_memstream(&data, &size);
    std::vector<std::uint8_t> screen(65536, 0);
    TextScreen text;
    text.SetMirror(TextScreen::Mirror::Lines, out);
    Watcher watcher;
    text.SetWatcher(&watcher);
    text.WriteLn("in text mode");
    EXPECT_TRUE(watcher.drawn.empty());
    text.DrawOnGraphicsScreen(screen.data());
    text.WriteLn();
    text.WriteLn("Module does not exist");
    text.Write("then");
    // One call for each write and not for each character; the empty WriteLn counts too.
    EXPECT_EQ(watcher.drawn, (std::vector<const std::uint8_t*>{screen.data(), screen.data(), screen.data()}));
    EXPECT_EQ(text.Row(3), "Module does not exist");
    // The text screen is already at row 4, but the teletype began at its own row 0 when graphics
    // came on: two line ends bring it to row 2.
    EXPECT_EQ(text.Teletype().Row(), 2);
    // A null screen means text mode: writing goes on at the text screen and the mirror, without
    // drawing.
    text.DrawOnGraphicsScreen(nullptr);
    text.Write(" more");
    EXPECT_EQ(watcher.drawn.size(), 3u) << "nothing drawn in text mode";
    EXPECT_EQ(text.Teletype().Column(), 0) << "a mode set puts the cursor home";
    // The last line has no line end yet, so it is flushed before the mirror's output is compared.
    text.Flush();
    std::fclose(out);
    EXPECT_EQ(std::string(data, size), "in text mode\n\nModule does not exist\nthen more\n");
    std::free(data);
}

class GraphicsModeText : public MachineTest {};

TEST_F(GraphicsModeText, TheModeSetStartsTheTeletypeAtHomeInTheBiosTextColours) {
    SetGraphicsMode();
    // Two thirds of the DAC's maximum of 63, the light grey of text colour 7.
    const std::uint8_t grey[3] = {42, 42, 42};
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_EQ(platform::TheDac().Component(GraphicsTeletype::Colour, channel), grey[channel]);
    EXPECT_EQ(platform::TheDac().Component(15, 0), 63);
    platform::WriteLn();
    platform::WriteLn("Bad file format ID string");
    // Ink in cell row 1 exactly under the characters that have some.
    for (int column = 0; column < GraphicsTeletype::Columns; ++column) {
        bool ink = false;
        // The empty WriteLn moved the message to the second row of cells, pixel rows 8 to 15.
        for (int y = 8; y < 16; ++y)
            for (int x = 0; x < 8; ++x) ink = ink || Screen[static_cast<std::uint16_t>(y * 320 + column * 8 + x)] != 0;
        const std::string message = "Bad file format ID string";
        EXPECT_EQ(ink, column < static_cast<int>(message.size()) && message[column] != ' ') << column;
    }
    // The first row of cells stays black, since a line end alone draws no pixels.
    for (int offset = 0; offset < 8 * 320; ++offset) ASSERT_EQ(Screen[static_cast<std::uint16_t>(offset)], 0);
    SetTextMode();
    // Wipes the message drawn before, so that a pixel found below could only come from the text
    // written after SetTextMode.
    Screen.bytes.fill(0);
    platform::WriteLn("text mode again");
    for (int offset = 0; offset < FrameBytes; ++offset) ASSERT_EQ(Screen[static_cast<std::uint16_t>(offset)], 0);
}

}  // namespace
