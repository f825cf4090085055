#include "backend/terminal.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "platform/halt.h"
#include "platform/interrupt.h"

namespace platform {
namespace {
// Raw mode is taken once for all living terminal keyboards and given back when the last one goes.
int gRawUsers = 0;
volatile std::sig_atomic_t gTermSaved = 0;
struct termios gSavedTerm;
bool gAtExitRegistered = false;

void RestoreTermios() {
    if (gTermSaved) tcsetattr(STDIN_FILENO, TCSANOW, &gSavedTerm);
}

extern "C" void OnSignal(int sig) {
    if (InterruptRequested()) {
        RestoreTermios();
        static const char reset[] = "\x1b[r\r\n";
        if (isatty(STDOUT_FILENO)) (void)!write(STDOUT_FILENO, reset, sizeof reset - 1);
        _exit(128 + sig);
    }
    RequestInterrupt();
}
}  // namespace

TerminalKeyboard::TerminalKeyboard() {
    if (!isatty(STDIN_FILENO)) return;
    if (gRawUsers == 0) {
        if (tcgetattr(STDIN_FILENO, &gSavedTerm) != 0) return;
        if (!gAtExitRegistered) gAtExitRegistered = std::atexit(RestoreTermios) == 0;
        // Signals end the show through its normal shutdown, which puts the terminal back.
        InstallInterruptHandlers();
        gTermSaved = 1;
        struct termios raw = gSavedTerm;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    ++gRawUsers;
    raw_ = true;
}

TerminalKeyboard::~TerminalKeyboard() {
    if (!raw_ || --gRawUsers > 0) return;
    RestoreTermios();
    gTermSaved = 0;
}

bool TerminalKeyboard::KeyWaiting() {
    if (InterruptRequested()) return true;
    if (pending_ >= 0) return true;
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
    for (;;) {
        if (InterruptRequested()) Halt(130);
        unsigned char c;
        ssize_t n = read(STDIN_FILENO, &c, 1);
        if (n == 1) return c;
        if (n < 0 && errno == EINTR) continue;
        Halt(2);  // input ended while a key was asked for
    }
}

void InstallInterruptHandlers() {
    struct sigaction sa{};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: a blocked key read wakes up
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
}

}  // namespace platform
