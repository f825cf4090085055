#include "platform/endings.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <utility>

#include "backend/program_name.h"

namespace platform {
namespace {

// The terminal as it was found, the raw modes in use, and whether they are in force.
struct termios gSavedModes;
struct termios gRawModes;
volatile std::sig_atomic_t gModesSaved = 0;
volatile std::sig_atomic_t gRawHeld = 0;
// Whether the raw modes were set on the terminal: a process in the background leaves the
// terminal's modes to the shell that holds it, and then has none of its own to put back.
volatile std::sig_atomic_t gModesChanged = 0;
volatile std::sig_atomic_t gScrollRegionSet = 0;
volatile std::sig_atomic_t gResumed = 0;

// A fixed buffer, so that a signal handler can read it while nothing allocates.
char gPrivateDir[4096];

struct sigaction gPrevious[NSIG];
bool gInstalled = false;
bool (*gInterrupt)() = nullptr;

// The handlers' own stack: a fault that comes when the stack has run out still finds room to clean
// up on.
alignas(16) char gSignalStack[64 * 1024];

// Signals whose default action ends the process (SIGINT, SIGTERM and SIGHUP apart, which are asked
// to end the show first, and SIGXFSZ, which is ignored).
constexpr int FatalSignals[] = {SIGQUIT, SIGPIPE, SIGABRT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                                SIGXCPU, SIGSYS,  SIGTRAP, SIGIO,   SIGPWR,  SIGSTKFLT, SIGSEGV,
                                SIGBUS,  SIGFPE,  SIGILL};

void WriteAll(int fd, const char* text, std::size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, text, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        length -= static_cast<std::size_t>(n);
    }
}

bool InForeground() { return ::tcgetpgrp(STDIN_FILENO) == ::getpgrp(); }

// Raw mode in force, when it is held and the terminal is this process's.
void TakeRawModes() {
    if (!gRawHeld || gModesChanged || !InForeground()) return;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &gRawModes);
    gModesChanged = 1;
}

// With SIGTTOU blocked, a process in the background may set the terminal's modes and write to it,
// and is not stopped for it. Putting the terminal back must work from there too: the shell may
// already have taken the terminal when it waits for a script that started the program rather than
// for the program itself.
class TtouBlocked {
public:
    TtouBlocked() {
        sigset_t ttou;
        sigemptyset(&ttou);
        sigaddset(&ttou, SIGTTOU);
        ::pthread_sigmask(SIG_BLOCK, &ttou, &previous_);
    }
    ~TtouBlocked() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

private:
    sigset_t previous_;
};

// The terminal's modes and scrolling as found, without forgetting that raw mode is held.
void ReleaseTerminal() {
    const TtouBlocked quiet;
    if (gModesSaved && gModesChanged) ::tcsetattr(STDIN_FILENO, TCSANOW, &gSavedModes);
    gModesChanged = 0;
    if (gScrollRegionSet && ::isatty(STDOUT_FILENO)) {
        // Full-screen scrolling with the cursor where it was, and a fresh line for the shell.
        static const char reset[] = "\x1b" "7\x1b[r\x1b" "8\r\n";
        WriteAll(STDOUT_FILENO, reset, sizeof reset - 1);
    }
    gScrollRegionSet = 0;
}

void EndNow() {
    const int saved = errno;
    ReleaseTerminal();
    RemovePrivateDirectory();
    errno = saved;
}

// The signal's own action again, then the signal: the process ends with the status it would have
// had without the program's handlers. A fault the processor raised happens again on return.
void EndWithSignal(int sig, const siginfo_t* info) {
    EndNow();
    ::sigaction(sig, &gPrevious[sig], nullptr);
    const bool fault = (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL) && info &&
                       info->si_code > 0;
    if (!fault) ::raise(sig);
}

extern "C" void OnFatalSignal(int sig, siginfo_t* info, void*) { EndWithSignal(sig, info); }

extern "C" void OnInterrupt(int sig, siginfo_t* info, void*) {
    if (gInterrupt()) EndWithSignal(sig, info);
}

extern "C" void OnStop(int sig) {
    const int saved = errno;
    ReleaseTerminal();  // the screen is drawn again when the process continues
    struct sigaction own;
    ::sigaction(sig, nullptr, &own);
    ::signal(sig, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, sig);
    ::raise(sig);
    ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // the process stops here until SIGCONT
    ::sigaction(sig, &own, nullptr);
    errno = saved;
}

extern "C" void OnContinue(int) {
    const int saved = errno;
    // Continued in the background (bg), the terminal stays the shell's until fg continues it again.
    TakeRawModes();
    gResumed = 1;
    errno = saved;
}

extern "C" void AtExit() { EndNow(); }

void OnTerminate() {
    EndNow();
    const char* what = "an unknown exception";
    try {
        if (auto e = std::current_exception()) std::rethrow_exception(e);
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    std::fprintf(stderr, "%s: ended by an error nobody handled: %s\n", backend::ProgramName(), what);
    std::abort();
}

// A directory on the way down the private directory: open at fd, its listing to go on from resume.
// When back is set, the entry there is the subdirectory just come back from: removed if it can be
// now, not entered again.
struct Level {
    int fd;
    off_t resume;
    bool back;
};
// Directories held open on the way down. Deeper than that, the walk forgets the ones between the
// top and the deepest, and a later pass walks them again.
constexpr int HeldLevels = 32;

// One pass over the tree open at top, depth first, removing files, symbolic links (never what they
// point to) and the subdirectories it has emptied. True when something was removed. getdents64
// rather than readdir, which allocates.
bool RemovePass(int top, char* entries, std::size_t size) {
    Level levels[HeldLevels];
    levels[0] = {top, 0, false};
    bool removed = false;
    for (int depth = 0; depth >= 0;) {
        Level& level = levels[depth];
        ::lseek(level.fd, level.resume, SEEK_SET);
        int below = -1;
        off_t next = level.resume;
        for (long n; below < 0 && (n = ::syscall(SYS_getdents64, level.fd, entries, size)) > 0;) {
            for (long i = 0; below < 0 && i < n;) {
                const auto* e = reinterpret_cast<const struct dirent64*>(entries + i);
                i += e->d_reclen;
                const off_t here = std::exchange(next, e->d_off);
                const char* name = e->d_name;
                if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
                if (::unlinkat(level.fd, name, 0) == 0 ||
                    (errno == EISDIR && ::unlinkat(level.fd, name, AT_REMOVEDIR) == 0)) {
                    removed = true;
                } else if ((errno == ENOTEMPTY || errno == EEXIST) && !(level.back && here == level.resume)) {
                    below = ::openat(level.fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                    if (below >= 0) level.resume = here;
                }
            }
        }
        if (below < 0) {  // this one is done: back up to the one above
            if (depth > 0) ::close(level.fd);
            --depth;
            continue;
        }
        level.back = true;
        if (depth + 1 == HeldLevels) {
            // The top goes on after the entry it came down through once this branch is done.
            for (int k = 1; k <= depth; ++k) ::close(levels[k].fd);
            depth = 0;
        }
        levels[++depth] = {below, 0, false};
    }
    return removed;
}

// A signal that the program was started with ignored stays ignored where keepIgnored says so.
void Install(int sig, const struct sigaction& action, bool keepIgnored) {
    struct sigaction previous;
    ::sigaction(sig, nullptr, &previous);
    if (keepIgnored && previous.sa_handler == SIG_IGN) return;
    gPrevious[sig] = previous;
    ::sigaction(sig, &action, nullptr);
}

// The signal stack for the thread that installs the handlers, unless it has one already (a
// sanitizer's, which serves as well).
void UseSignalStack() {
    stack_t current;
    if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
    stack_t own{};
    own.ss_sp = gSignalStack;
    own.ss_size = sizeof gSignalStack;
    ::sigaltstack(&own, nullptr);
}

struct sigaction Action(void (*handler)(int, siginfo_t*, void*)) {
    struct sigaction sa{};
    sa.sa_sigaction = handler;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;  // no SA_RESTART: a blocked key read wakes up
    sigemptyset(&sa.sa_mask);
    return sa;
}

struct sigaction Action(void (*handler)(int)) {
    struct sigaction sa{};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    return sa;
}
}  // namespace

void OpenStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
}

void InstallEndingHandlers(bool (*interrupt)()) {
    if (gInstalled) return;
    gInstalled = true;
    gInterrupt = interrupt;
    UseSignalStack();
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) Install(sig, Action(OnInterrupt), false);
    for (int sig : FatalSignals) Install(sig, Action(OnFatalSignal), true);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) Install(sig, Action(OnFatalSignal), true);
    ::signal(SIGXFSZ, SIG_IGN);
    // Started in the background, the text still goes to the terminal where it was started, even
    // when the terminal stops background jobs that write (stty tostop).
    ::signal(SIGTTOU, SIG_IGN);
    Install(SIGTSTP, Action(OnStop), true);  // ignored where the shell has no job control
    Install(SIGCONT, Action(OnContinue), false);
    std::set_terminate(OnTerminate);
    std::atexit(AtExit);
}

bool EnterRawTerminal() {
    if (!::isatty(STDIN_FILENO)) return false;
    if (!gModesSaved) {
        if (::tcgetattr(STDIN_FILENO, &gSavedModes) != 0) return false;
        gModesSaved = 1;
    }
    struct termios raw = gSavedModes;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    gRawModes = raw;
    gRawHeld = 1;
    TakeRawModes();
    return true;
}

void LeaveRawTerminal() {
    gRawHeld = 0;
    const TtouBlocked quiet;
    if (gModesSaved && gModesChanged) ::tcsetattr(STDIN_FILENO, TCSANOW, &gSavedModes);
    gModesChanged = 0;
}

bool TerminalKeysReachable() {
    // Input that is no terminal (a pipe, a file) is read wherever the process runs.
    if (!::isatty(STDIN_FILENO)) return true;
    if (!InForeground()) return false;
    TakeRawModes();
    return true;
}

void NoteScrollRegion(bool set) { gScrollRegionSet = set; }

bool TakeResume() {
    if (!gResumed) return false;
    gResumed = 0;
    return true;
}

void SetPrivateDirectory(const std::string& dir) {
    gPrivateDir[0] = '\0';
    if (dir.size() < sizeof gPrivateDir) std::memcpy(gPrivateDir, dir.c_str(), dir.size() + 1);
}

void RemovePrivateDirectory() {
    if (!gPrivateDir[0]) return;
    const int top = ::open(gPrivateDir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (top >= 0) {
        // Passes until one removes nothing more: a pass leaves what it could not reach (a branch
        // deeper than it holds, an entry a changing listing skipped) to the next.
        alignas(8) char entries[4096];
        while (RemovePass(top, entries, sizeof entries)) {
        }
        ::close(top);
    }
    ::rmdir(gPrivateDir);
    gPrivateDir[0] = '\0';
}

}  // namespace platform
