#include "platform/console.h"

#include "platform/endings.h"

namespace platform {
namespace {
// Unicode code points of CP437 bytes 80h..FFh.
constexpr char32_t Cp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}
}  // namespace

std::string Cp437ToUtf8(unsigned char c) {
    std::string out;
    AppendUtf8(out, c < 0x80 ? char32_t{c} : Cp437High[c - 0x80]);
    return out;
}

std::string Cp437ToUtf8(std::string_view text) {
    std::string out;
    for (unsigned char c : text) out += Cp437ToUtf8(c);
    return out;
}

TextScreen::TextScreen() {
    for (auto& row : cells_) row.fill(' ');
}

void TextScreen::SetMirror(Mirror mirror, std::FILE* out) {
    mirror_ = mirror;
    out_ = out;
}

void TextScreen::Emit(std::string_view bytes) {
    if (mirror_ == Mirror::None || !out_) return;
    std::fwrite(bytes.data(), 1, bytes.size(), out_);
}

void TextScreen::Clear() {
    EmitPendingRow();  // what was shown goes out before it is wiped
    for (auto& row : cells_) row.fill(' ');
    column_ = row_ = 1;
    wrapPending_ = false;
    if (mirror_ == Mirror::Terminal) {
        // Keep the terminal's scrolling to the 25 rows the screen has, so positions agree.
        Emit("\x1b[1;25r\x1b[H\x1b[2J");
        TouchTerminal();
    }
    if (out_) std::fflush(out_);
}

void TextScreen::TouchTerminal() {
    terminalTouched_ = true;
    // A fatal signal cannot reach this object; the ending handlers put the scrolling back instead.
    if (out_ == stdout) NoteScrollRegion(true);
}

void TextScreen::Redraw() {
    if (mirror_ != Mirror::Terminal) return;
    Emit("\x1b[1;25r\x1b[H\x1b[2J");
    TouchTerminal();
    for (int r = 1; r <= Rows; ++r) Emit("\x1b[" + std::to_string(r) + ";1H" + Cp437ToUtf8(Row(r)));
    Emit("\x1b[" + std::to_string(row_) + ";" + std::to_string(column_) + "H");
    if (out_) std::fflush(out_);
}

void TextScreen::PutChar(unsigned char c) {
    if (wrapPending_) {
        NewLine();
    }
    cells_[row_ - 1][column_ - 1] = c;
    rowDirty_ = true;
    if (mirror_ == Mirror::Terminal) Emit(Cp437ToUtf8(c));
    if (column_ == Columns)
        wrapPending_ = true;
    else
        ++column_;
}

void TextScreen::EmitPendingRow() {
    if (mirror_ == Mirror::Lines && rowDirty_) EmitRowAsLine(row_);
    rowDirty_ = false;
}

void TextScreen::EmitRowAsLine(int row) {
    if (mirror_ != Mirror::Lines) return;
    std::string line = Cp437ToUtf8(Row(row));
    line += '\n';
    Emit(line);
}

void TextScreen::NewLine() {
    if (mirror_ == Mirror::Lines) EmitRowAsLine(row_);
    if (mirror_ == Mirror::Terminal) Emit("\r\n");
    rowDirty_ = false;
    wrapPending_ = false;
    column_ = 1;
    if (row_ == Rows)
        ScrollUp();
    else
        ++row_;
}

void TextScreen::ScrollUp() {
    for (int r = 0; r + 1 < Rows; ++r) cells_[r] = cells_[r + 1];
    cells_[Rows - 1].fill(' ');
}

void TextScreen::Write(std::string_view text) {
    for (unsigned char c : text) {
        if (c == '\n')
            NewLine();
        else
            PutChar(c);
    }
    if (out_ && mirror_ != Mirror::None) std::fflush(out_);
}

void TextScreen::WriteLn(std::string_view text) {
    Write(text);
    NewLine();
    if (out_ && mirror_ != Mirror::None) std::fflush(out_);
}

void TextScreen::GotoXY(int column, int row) {
    if (column < 1 || column > Columns || row < 1 || row > Rows) return;  // as the CRT unit: ignored
    if (row != row_) EmitPendingRow();  // leaving a partly written row
    column_ = column;
    row_ = row;
    wrapPending_ = false;
    if (mirror_ == Mirror::Terminal) {
        Emit("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
        std::fflush(out_);
    }
}

std::string TextScreen::Row(int row) const {
    if (row < 1 || row > Rows) return {};
    const auto& cells = cells_[row - 1];
    std::size_t end = Columns;
    while (end > 0 && cells[end - 1] == ' ') --end;
    return std::string(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(end));
}

void TextScreen::Flush() {
    EmitPendingRow();
    if (out_) std::fflush(out_);
}

void TextScreen::RestoreTerminal() {
    if (mirror_ == Mirror::Terminal && terminalTouched_) {
        // Full-screen scrolling again; the cursor stays where the text left it.
        Emit("\x1b" "7\x1b[r\x1b" "8");
        terminalTouched_ = false;
        if (out_ == stdout) NoteScrollRegion(false);
    }
    Flush();
}

TextScreen& Console() {
    static TextScreen screen;
    return screen;
}

void Write(std::string_view text) { Console().Write(text); }
void WriteLn(std::string_view text) { Console().WriteLn(text); }
void GotoXY(int column, int row) { Console().GotoXY(column, row); }
int WhereX() { return Console().WhereX(); }
int WhereY() { return Console().WhereY(); }

}  // namespace platform
