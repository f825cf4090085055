#include "platform/keyboard.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <cstdlib>

#include "platform/halt.h"

namespace platform {
namespace {
Keyboard* gKeyboard = nullptr;

volatile std::sig_atomic_t gInterrupted = 0;
// Raw mode is taken once for all living terminal keyboards and given back when the last one goes.
int gRawUsers = 0;
volatile std::sig_atomic_t gTermSaved = 0;
struct termios gSavedTerm;
bool gAtExitRegistered = false;

void RestoreTermios() {
    if (gTermSaved) tcsetattr(STDIN_FILENO, TCSANOW, &gSavedTerm);
}

extern "C" void OnSignal(int sig) {
    if (gInterrupted) {
        RestoreTermios();
        static const char reset[] = "\x1b[r\r\n";
        if (isatty(STDOUT_FILENO)) (void)!write(STDOUT_FILENO, reset, sizeof reset - 1);
        _exit(128 + sig);
    }
    gInterrupted = 1;
}
}  // namespace

void ScriptedKeyboard::Type(const std::string& keys, int afterTests) {
    for (unsigned char c : keys) keys_.push_back({c, tests_ + afterTests});
}

bool ScriptedKeyboard::KeyWaiting() {
    ++tests_;
    return !keys_.empty() && keys_.front().readyAt < tests_;
}

int ScriptedKeyboard::ReadKey() {
    if (keys_.empty()) Halt(2);
    int key = keys_.front().key;
    keys_.pop_front();
    return key;
}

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

bool InterruptRequested() { return gInterrupted != 0; }

void InstallInterruptHandlers() {
    struct sigaction sa{};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: a blocked key read wakes up
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
}

Keyboard& TheKeyboard() {
    static ScriptedKeyboard none;
    return gKeyboard ? *gKeyboard : none;
}

void SetKeyboard(Keyboard* keyboard) { gKeyboard = keyboard; }

bool KeyPressed() { return TheKeyboard().KeyWaiting(); }
int ReadKey() { return TheKeyboard().ReadKey(); }

}  // namespace platform
