#pragma once
// The terminal the demo was started from, as its keyboard.
#include "platform/keyboard.h"

namespace backend {

// Keys from standard input, a byte each; the escape sequence a key without a character sends (a
// cursor or function key: ESC [ ... or ESC O x) is read whole and is one key, 0, as the window gives
// such keys. An ESC that nothing follows within a moment is the Escape key. On a terminal the input
// is put into raw mode without echo for as long as a TerminalKeyboard lives, and put back on every
// exit path, signals included (the ending handlers are installed with the first one). A key read
// after the input has ended says so in one line and ends the program with NoKeyboardExitCode.
class TerminalKeyboard : public platform::Keyboard {
public:
    TerminalKeyboard();
    ~TerminalKeyboard() override;
    bool KeyWaiting() override;
    int ReadKey() override;
    // The descriptor a key would arrive on, to wait on beside others; -1 once the input has ended
    // and while a terminal's keys cannot be read (the process in the background).
    int InputDescriptor();

private:
    int ByteWithin(int timeoutMs);  // the next byte, or -1 when none comes in time
    int KeyFrom(int byte);          // the key that begins with byte, the rest of its sequence read

    int pending_ = -1;  // a key read by a key test
    int held_ = -1;     // a byte read after an ESC that did not belong to it: the next key's first
    bool endOfInput_ = false;
    bool raw_ = false;  // this object holds raw mode
};

}  // namespace backend
