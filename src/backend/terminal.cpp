#include "backend/terminal.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "backend/program_name.h"
#include "platform/console.h"
#include "platform/endings.h"
#include "platform/halt.h"
#include "platform/interrupt.h"

namespace backend {
namespace {
// Raw mode is taken once for all living terminal keyboards and given back when the last one goes.
int gRawUsers = 0;

constexpr int Escape = 0x1B;
// What a key without a character reads as (the window's keys give the same).
constexpr int NoCharacterKey = 0;
// How long the rest of an escape sequence may take to follow its ESC: a terminal sends it at once,
// a slow link (ssh) splits it rarely, and Escape alone waits this long.
constexpr int SequenceWaitMs = 100;

[[noreturn]] void NoKeyboard() {
    platform::TheConsole().Flush();
    std::fprintf(stderr, "%s: no keyboard: standard input ended and there is no window to read keys from\n",
                 backend::ProgramName());
    platform::Halt(platform::NoKeyboardExitCode);
}

// After a stop and continue the terminal shows the shell's lines: the text screen is drawn again.
void RedrawAfterResume() {
    if (platform::TakeResume()) platform::TheConsole().Redraw();
}
}  // namespace

TerminalKeyboard::TerminalKeyboard() {
    if (!isatty(STDIN_FILENO)) return;
    // Signals end the show through its normal shutdown, which puts the terminal back.
    platform::InstallEndingHandlers(platform::RequestInterrupt);
    if (gRawUsers == 0 && !platform::EnterRawTerminal()) return;
    ++gRawUsers;
    raw_ = true;
}

TerminalKeyboard::~TerminalKeyboard() {
    if (raw_ && --gRawUsers == 0) platform::LeaveRawTerminal();
}

int TerminalKeyboard::ByteWithin(int timeoutMs) {
    if (endOfInput_ || !platform::TerminalKeysReachable()) return -1;
    struct pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0 || !(p.revents & (POLLIN | POLLHUP))) return -1;
    unsigned char c;
    if (read(STDIN_FILENO, &c, 1) == 1) return c;
    endOfInput_ = true;  // a closed or empty input never presses a key
    return -1;
}

int TerminalKeyboard::KeyFrom(int byte) {
    if (byte != Escape) return byte;
    const int next = ByteWithin(SequenceWaitMs);
    if (next == '[') {
        // Parameter and intermediate bytes up to the final byte.
        int c;
        while ((c = ByteWithin(SequenceWaitMs)) >= 0x20 && c <= 0x3F) {
        }
        if (c >= 0 && (c < 0x40 || c > 0x7E)) held_ = c;
        return NoCharacterKey;
    }
    if (next == 'O') {
        ByteWithin(SequenceWaitMs);
        return NoCharacterKey;
    }
    held_ = next;  // Escape alone, or Escape and then a key of its own
    return Escape;
}

int TerminalKeyboard::InputDescriptor() { return endOfInput_ || !platform::TerminalKeysReachable() ? -1 : STDIN_FILENO; }

bool TerminalKeyboard::KeyWaiting() {
    RedrawAfterResume();
    if (platform::InterruptRequested() || pending_ >= 0) return true;
    const int byte = held_ >= 0 ? std::exchange(held_, -1) : ByteWithin(0);
    if (byte < 0) return false;
    pending_ = KeyFrom(byte);
    return true;
}

int TerminalKeyboard::ReadKey() {
    if (pending_ >= 0) return std::exchange(pending_, -1);
    if (held_ >= 0) return KeyFrom(std::exchange(held_, -1));
    // An interrupt that came while the window was asked ends the program as an interrupt, even
    // when the input had ended before.
    if (endOfInput_ && !platform::InterruptRequested()) NoKeyboard();
    for (;;) {
        if (platform::InterruptRequested()) platform::Halt(platform::InterruptExitCode);
        RedrawAfterResume();
        unsigned char c;
        ssize_t n = read(STDIN_FILENO, &c, 1);
        if (n == 1) return KeyFrom(c);
        if (n < 0 && errno == EINTR) continue;
        endOfInput_ = true;
        NoKeyboard();
    }
}

}  // namespace backend
