#pragma once
// The 80x25 text screen. Text is held as code-page-437 bytes in cells with a cursor (columns and
// rows from 1), which tests read back; every change is mirrored to standard output: with cursor
// control when it is a terminal, as plain lines in order otherwise.
#include <array>
#include <cstdio>
#include <string>
#include <string_view>

namespace platform {

class TextScreen {
public:
    static constexpr int Columns = 80;
    static constexpr int Rows = 25;
    enum class Mirror { None, Lines, Terminal };

    TextScreen();

    void SetMirror(Mirror mirror, std::FILE* out = stdout);
    Mirror MirrorMode() const { return mirror_; }

    void Clear();                          // the screen a mode switch to text leaves: blank, cursor home
    void Write(std::string_view text);     // '\n' ends the line
    void WriteLn(std::string_view text = {});
    void GotoXY(int column, int row);
    int WhereX() const { return column_; }
    int WhereY() const { return row_; }

    std::string Row(int row) const;        // the row's cells as CP437 bytes, trailing blanks removed
    void Flush();                          // a partly written row goes out too (plain-line mirror)
    void RestoreTerminal();                // leave the terminal as it was found
    void Redraw();                         // the terminal shows the screen again, after a stop

private:
    void PutChar(unsigned char c);
    void NewLine();
    void ScrollUp();
    void EmitRowAsLine(int row);
    void EmitPendingRow();  // plain-line mirror: the cursor's row, if written since it last went out
    void Emit(std::string_view bytes);
    void TouchTerminal();   // the terminal's scrolling is narrowed to the screen's rows

    std::array<std::array<unsigned char, Columns>, Rows> cells_{};
    int column_ = 1;
    int row_ = 1;
    bool wrapPending_ = false;
    bool rowDirty_ = false;
    bool terminalTouched_ = false;
    Mirror mirror_ = Mirror::None;
    std::FILE* out_ = stdout;
};

TextScreen& Console();

// One CP437 byte as UTF-8.
std::string Cp437ToUtf8(unsigned char c);
std::string Cp437ToUtf8(std::string_view text);

// The console's line operations, as the program's units use them.
void Write(std::string_view text);
void WriteLn(std::string_view text = {});
void GotoXY(int column, int row);
int WhereX();
int WhereY();

}  // namespace platform
