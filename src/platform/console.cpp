/*
 * Converts text between CP437 and UTF-8 and keeps a text screen of character cells, echoing what
 * is written to an output stream. Put splits text between PutChar and NewLine, which change the
 * cells and pass bytes to Emit, where they are dropped, held or written. The terminal mirror is
 * sent each character as it is put, while the line mirror gets a row whole once it is left. When a
 * graphics screen is set, the same text is also drawn there. Held output waits in memory until
 * ReleaseOutput or DropHeldOutput.
 */
#include "platform/console.h"

#include <algorithm>
#include <utility>

#include "common/cp437.h"
#include "platform/endings.h"

namespace platform {
namespace {
// Writes at most three bytes, so cp must be below 0x10000. U+2588, for example, becomes E2 96 88.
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
    AppendUtf8(out, Cp437CodePoint(c));
    return out;
}

std::string Cp437ToUtf8(std::string_view text) {
    std::string out;
    for (unsigned char c : text) out += Cp437ToUtf8(c);
    return out;
}

namespace {
// The code point of the UTF-8 sequence at text[at] and its length, or length 0 when the bytes there
// are no character (cut short, overlong, a surrogate, beyond U+10FFFF).
std::pair<char32_t, std::size_t> DecodeUtf8(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80         ? 1
                               : lead >> 5 == 0x6  ? 2
                               : lead >> 4 == 0xE  ? 3
                               : lead >> 3 == 0x1E ? 4
                                                   : 0;
    if (length == 0 || at + length > text.size()) return {0, 0};
    // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
    char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto c = static_cast<unsigned char>(text[at + k]);
        if (c >> 6 != 0x2) return {0, 0};
        cp = cp << 6 | (c & 0x3F);
    }
    // Indexed by length, the smallest code point that needs so many bytes. C0 80 decodes to 0,
    // below 0x80, and is refused as overlong.
    constexpr char32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < Least[length] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return {0, 0};
    return {cp, length};
}

std::string Hex(unsigned value, int digits) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string out;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += Digits[(value >> shift) & 0xF];
    return out;
}
}  // namespace

std::string Utf8ToCp437(std::string_view text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const auto [cp, length] = DecodeUtf8(text, at);
        if (length == 0) {
            // Only the one bad byte is consumed, so decoding picks up again at the very next one:
            // E2 41 gives \"<0xE2>A\".
            out += "<0x" + Hex(static_cast<unsigned char>(text[at]), 2) + ">";
            ++at;
            continue;
        }
        at += length;
        if (cp >= 0x20 && cp < 0x7F) {
            out += static_cast<char>(cp);
            continue;
        }
        // Control codes and 0x7F come here too; a newline is not passed through as such.
        const auto high = std::find(Cp437High.begin(), Cp437High.end(), cp);
        if (high != Cp437High.end()) {
            out += static_cast<char>(0x80 + (high - Cp437High.begin()));
        } else {
            out += "<U+" + Hex(static_cast<unsigned>(cp), cp > 0xFFFFF ? 6 : cp > 0xFFFF ? 5 : 4) + ">";
        }
    }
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
    if (holding_)
        held_ += bytes;
    else
        std::fwrite(bytes.data(), 1, bytes.size(), out_);
}

void TextScreen::FlushOut() {
    if (out_ && !holding_) std::fflush(out_);
}

void TextScreen::Changed() {
    if (watcher_) watcher_->TextChanged();
}

void TextScreen::ReleaseOutput() {
    // Cleared before the call to Emit, which would otherwise append the held text to itself
    // instead of writing it.
    holding_ = false;
    Emit(held_);
    held_.clear();
    FlushOut();
}

void TextScreen::DropHeldOutput() {
    holding_ = false;
    held_.clear();
    // Nothing reached the terminal, so nothing there is to be put back.
    terminalTouched_ = false;
    if (out_ == stdout) NoteScrollRegion(false);
}

void TextScreen::Clear() {
    // Must precede the wipe, since the line is built from the cells.
    EmitPendingRow();  // what was shown goes out before it is wiped
    for (auto& row : cells_) row.fill(' ');
    column_ = row_ = 1;
    wrapPending_ = false;
    if (mirror_ == Mirror::Terminal) {
        // Keep the terminal's scrolling to the 25 rows the screen has, so positions agree.
        Emit("\x1b[1;25r\x1b[H\x1b[2J");
        TouchTerminal();
    }
    FlushOut();
    Changed();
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
    // Each row is placed by its own cursor address, so a full row cannot shift the next one. Row
    // drops trailing blanks, which the erase above has already supplied.
    for (int r = 1; r <= Rows; ++r) Emit("\x1b[" + std::to_string(r) + ";1H" + Cp437ToUtf8(Row(r)));
    Emit("\x1b[" + std::to_string(row_) + ";" + std::to_string(column_) + "H");
    FlushOut();
}

void TextScreen::PutChar(unsigned char c) {
    // The wrap after the last column waits for the next character. Filling the last cell of the
    // bottom row therefore does not scroll, and a full row followed by a newline moves down one
    // row, not two.
    if (wrapPending_) {
        NewLine();
    }
    cells_[row_ - 1][column_ - 1] = c;
    rowExtent_ = std::max(rowExtent_, column_);
    if (mirror_ == Mirror::Terminal) Emit(Cp437ToUtf8(c));
    if (column_ == Columns)
        wrapPending_ = true;
    else
        ++column_;
}

void TextScreen::EmitPendingRow() {
    // An extent of 0 means nothing was written on the row since it was last sent, so no line goes
    // out. NewLine skips this test, which is how an empty line still reaches the output.
    if (rowExtent_ > 0) EmitRowAsLine();
}

void TextScreen::EmitRowAsLine() {
    if (mirror_ == Mirror::Lines) {
        // As far as it shows text, and further when blanks were written after it.
        std::string cells = Row(row_);
        // Writing \"ab\" and three blanks gives a row of 2 cells but an extent of 5, so the line
        // keeps 5. Older text further right makes the row the longer of the two, and then nothing
        // is added.
        cells.resize(std::max(cells.size(), static_cast<std::size_t>(rowExtent_)), ' ');
        std::string line = Cp437ToUtf8(cells);
        line += '\n';
        Emit(line);
    }
    rowExtent_ = 0;
}

void TextScreen::NewLine() {
    // Sent before the row number changes or the cells scroll, because it reads the row the cursor
    // is still on.
    EmitRowAsLine();
    if (mirror_ == Mirror::Terminal) Emit("\r\n");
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

void TextScreen::DrawOnGraphicsScreen(std::uint8_t* screen) {
    // The pointer is kept and drawn through by later writes, so the buffer must stay valid until
    // another call replaces it. Null ends the drawing.
    graphicsScreen_ = screen;
    teletype_.Home();
}

void TextScreen::Put(std::string_view text) {
    for (unsigned char c : text) {
        if (c == '\n')
            NewLine();
        else
            PutChar(c);
    }
    if (!graphicsScreen_) return;
    // A line ends as DOS ends it: carriage return, line feed.
    for (unsigned char c : text) {
        if (c == '\n') teletype_.Put('\r', graphicsScreen_);
        teletype_.Put(c, graphicsScreen_);
    }
}

void TextScreen::Written() {
    // The output is flushed before the watcher hears of the change.
    FlushOut();
    Changed();
    if (graphicsScreen_ && watcher_) watcher_->GraphicsTextDrawn(graphicsScreen_);
}

void TextScreen::Write(std::string_view text) {
    Put(text);
    Written();
}

void TextScreen::WriteLn(std::string_view text) {
    Put(text);
    // Both parts are put before Written runs, so the watcher is told once for the whole line.
    Put("\n");
    Written();
}

void TextScreen::GotoXY(int column, int row) {
    if (column < 1 || column > Columns || row < 1 || row > Rows) return;  // as the CRT unit: ignored
    // Moving within the row keeps it pending. Returning later to a row already sent and writing
    // there sends it again as a further line.
    if (row != row_) EmitPendingRow();  // leaving a partly written row
    column_ = column;
    row_ = row;
    // Otherwise the next character would first move to a new line instead of landing at the
    // position asked for.
    wrapPending_ = false;
    if (mirror_ == Mirror::Terminal) {
        Emit("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
        FlushOut();
    }
    Changed();
}

std::string TextScreen::Row(int row) const {
    if (row < 1 || row > Rows) return {};
    const auto& cells = cells_[row - 1];
    std::size_t end = Columns;
    while (end > 0 && cells[end - 1] == ' ') --end;
    return std::string(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(end));
}

void TextScreen::Flush() {
    // This ends a partly written row in the line mirror. Text added to that row afterwards brings
    // the whole row out again: \"ab\", a flush, then \"c\" gives the lines \"ab\" and \"abc\".
    EmitPendingRow();
    FlushOut();
}

void TextScreen::RestoreTerminal() {
    // Comes first so that the restoring sequence follows the held text and is not itself held.
    ReleaseOutput();
    // Resetting the scroll margins sends the cursor home, so ESC 7 saves its position before and
    // ESC 8 brings it back after. The flag keeps a second call from repeating this.
    if (mirror_ == Mirror::Terminal && terminalTouched_) {
        // Full-screen scrolling again; the cursor stays where the text left it.
        Emit("\x1b" "7\x1b[r\x1b" "8");
        terminalTouched_ = false;
        if (out_ == stdout) NoteScrollRegion(false);
    }
    Flush();
}

TextScreen& TheConsole() {
    // Built on first use and shared by the free functions below.
    static TextScreen screen;
    return screen;
}

void Write(std::string_view text) { TheConsole().Write(text); }
void WriteLn(std::string_view text) { TheConsole().WriteLn(text); }
void GotoXY(int column, int row) { TheConsole().GotoXY(column, row); }
int WhereX() { return TheConsole().WhereX(); }
int WhereY() { return TheConsole().WhereY(); }

}  // namespace platform
