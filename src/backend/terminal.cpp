#include "backend/terminal.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/console.h"
#include "platform/endings.h"
#include "platform/halt.h"
#include "platform/interrupt.h"

namespace platform {
namespace {
// Raw mode is taken once for all living terminal keyboards and given back when the last one goes.
int gRawUsers = 0;

[[noreturn]] void NoKeyboard() {
    Console().Flush();
    std::fputs("demo: no keyboard: standard input ended and there is no window to read keys from\n", stderr);
    Halt(NoKeyboardExitCode);
}

// After a stop and continue the terminal shows the shell's lines: the text screen is drawn again.
void RedrawAfterResume() {
    if (TakeResume()) Console().Redraw();
}
}  // namespace

TerminalKeyboard::TerminalKeyboard() {
    if (!isatty(STDIN_FILENO)) return;
    // Signals end the show through its normal shutdown, which puts the terminal back.
    InstallEndingHandlers(RequestInterrupt);
    if (gRawUsers == 0 && !EnterRawTerminal()) return;
    ++gRawUsers;
    raw_ = true;
}

TerminalKeyboard::~TerminalKeyboard() {
    if (raw_ && --gRawUsers == 0) LeaveRawTerminal();
}

bool TerminalKeyboard::KeyWaiting() {
    RedrawAfterResume();
    if (InterruptRequested() || pending_ >= 0) return true;
    if (endOfInput_) return false;
    struct pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || !(p.revents & (POLLIN | POLLHUP))) return false;
    unsigned char c;
    ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n == 1) {
        pending_ = c;
        return true;
    }
    endOfInput_ = true;  // a closed or empty input never presses a key
    return false;
}

int TerminalKeyboard::ReadKey() {
    if (pending_ >= 0) {
        int key = pending_;
        pending_ = -1;
        return key;
    }
    // An interrupt that came while the window was asked ends the program as an interrupt, even
    // when the input had ended before.
    if (endOfInput_ && !InterruptRequested()) NoKeyboard();
    for (;;) {
        if (InterruptRequested()) Halt(InterruptExitCode);
        RedrawAfterResume();
        unsigned char c;
        ssize_t n = read(STDIN_FILENO, &c, 1);
        if (n == 1) return c;
        if (n < 0 && errno == EINTR) continue;
        endOfInput_ = true;
        NoKeyboard();
    }
}

}  // namespace platform
