#pragma once
// The terminal the demo was started from, as its keyboard.
#include "platform/keyboard.h"

namespace platform {

// Bytes from standard input. On a terminal it is put into raw mode without echo for as long as a
// TerminalKeyboard lives, and put back on every exit path, signals included (the ending handlers
// are installed with the first one). A key read after the input has ended says so in one line and
// ends the program with NoKeyboardExitCode.
class TerminalKeyboard : public Keyboard {
public:
    TerminalKeyboard();
    ~TerminalKeyboard() override;
    bool KeyWaiting() override;
    int ReadKey() override;

private:
    int pending_ = -1;
    bool endOfInput_ = false;
    bool raw_ = false;  // this object holds raw mode
};

}  // namespace platform
