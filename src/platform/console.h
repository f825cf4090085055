#pragma once
// The 80x25 text screen. Text is held as code-page-437 bytes in cells with a cursor (columns and
// rows from 1), which tests and the window read back; every change is mirrored to standard output:
// with cursor control when it is a terminal, as plain lines in order otherwise (each row as far as
// it was written, blanks included). While the screen is in graphics mode, what is written is drawn
// on it too, as DOS's output through the BIOS teletype shows it there.
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/teletype.h"

namespace platform {

// Told after every change of the text screen (characters, cursor, clearing).
class TextWatcher {
public:
    virtual ~TextWatcher() = default;
    virtual void TextChanged() = 0;
    // Text was drawn on the graphics screen: the screen page, which shows it from now on.
    virtual void GraphicsTextDrawn(const std::uint8_t* /*screen*/) {}
};

class TextScreen {
public:
    static constexpr int Columns = 80;
    static constexpr int Rows = 25;
    enum class Mirror { None, Lines, Terminal };

    TextScreen();

    void SetMirror(Mirror mirror, std::FILE* out = stdout);
    Mirror MirrorMode() const { return mirror_; }
    void SetWatcher(TextWatcher* watcher) { watcher_ = watcher; }

    // While held, what the mirror writes is kept back: released when it may be seen after all,
    // dropped when the program ends before anything should have been written.
    void HoldOutput() { holding_ = true; }
    void ReleaseOutput();
    void DropHeldOutput();

    void Clear();                          // the screen a mode switch to text leaves: blank, cursor home
    // The screen page while the screen is in graphics mode, nullptr in text mode. A mode set puts
    // the teletype's cursor home.
    void DrawOnGraphicsScreen(std::uint8_t* screen);
    const GraphicsTeletype& Teletype() const { return teletype_; }
    void Write(std::string_view text);     // '\n' ends the line
    void WriteLn(std::string_view text = {});
    void GotoXY(int column, int row);
    int WhereX() const { return column_; }
    int WhereY() const { return row_; }

    std::string Row(int row) const;        // the row's cells as CP437 bytes, trailing blanks removed
    unsigned char Cell(int column, int row) const { return cells_[row - 1][column - 1]; }
    void Flush();                          // a partly written row goes out too (plain-line mirror)
    void RestoreTerminal();                // leave the terminal as it was found
    void Redraw();                         // the terminal shows the screen again, after a stop

private:
    void Put(std::string_view text);  // '\n' ends the line
    void Written();
    void PutChar(unsigned char c);
    void NewLine();
    void ScrollUp();
    void EmitRowAsLine();  // plain-line mirror: the cursor's row as far as it was written
    void EmitPendingRow();  // the same, if anything was written in it since it last went out
    void Emit(std::string_view bytes);
    void FlushOut();
    void Changed();
    void TouchTerminal();   // the terminal's scrolling is narrowed to the screen's rows

    std::array<std::array<unsigned char, Columns>, Rows> cells_{};
    int column_ = 1;
    int row_ = 1;
    bool wrapPending_ = false;
    int rowExtent_ = 0;  // plain-line mirror: columns of the cursor's row written since it last went out
    bool terminalTouched_ = false;
    Mirror mirror_ = Mirror::None;
    std::FILE* out_ = stdout;
    TextWatcher* watcher_ = nullptr;
    std::uint8_t* graphicsScreen_ = nullptr;
    GraphicsTeletype teletype_;
    bool holding_ = false;
    std::string held_;
};

TextScreen& TheConsole();

// One CP437 byte as UTF-8.
std::string Cp437ToUtf8(unsigned char c);
std::string Cp437ToUtf8(std::string_view text);
// Text from the system (a file or directory name, UTF-8) as the screen's bytes: a character code
// page 437 has as its byte, any other as <U+XXXX>, and a byte that is not UTF-8 as <0xXX>, so that
// the name can be read back from the screen. Control characters are shown as characters too.
std::string Utf8ToCp437(std::string_view text);

// The console's line operations, as the program's units use them.
void Write(std::string_view text);
void WriteLn(std::string_view text = {});
void GotoXY(int column, int row);
int WhereX();
int WhereY();

}  // namespace platform
