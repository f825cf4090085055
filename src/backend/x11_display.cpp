#include "backend/x11_display.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <vector>

#include "platform/clock.h"
#include "platform/interrupt.h"

namespace backend {
namespace {
std::atomic<bool> gDisplayGone{false};
// Where the window was before it covered the screen itself.
struct WindowedPlace {
    int x, y, width, height;
    bool saved;
} gWindowed{};
std::atomic<int> gConnection{-1};
struct sigaction gPreviousPipe;
bool gPipeWatched = false;

// Xlib's own handler would end the process; returning from both lets the program go on, every
// later call on the connection failing at once. The window says what happened.
extern "C" int OnIoError(::Display*) {
    gDisplayGone = true;
    return 0;
}
extern "C" void OnIoErrorExit(::Display*, void*) { gDisplayGone = true; }

// libxcb writes without MSG_NOSIGNAL: a write to a server that has gone raises SIGPIPE in the
// thread that wrote. When the connection itself takes no more writes, that SIGPIPE is the display's
// loss, which the failed write then reports to Xlib; any other (a closed standard output, a signal
// sent from outside) goes on to the handler found before.
extern "C" void OnBrokenPipe(int sig, siginfo_t* info, void* context) {
    const int saved = errno;
    const int fd = gConnection;
    const bool ownWrite = info && info->si_code == SI_USER && info->si_pid == ::getpid();
    if (ownWrite && fd >= 0 && ::send(fd, nullptr, 0, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno == EPIPE) {
        gDisplayGone = true;
        errno = saved;
        return;
    }
    errno = saved;
    if (gPreviousPipe.sa_flags & SA_SIGINFO) {
        gPreviousPipe.sa_sigaction(sig, info, context);
    } else if (gPreviousPipe.sa_handler == SIG_DFL) {
        ::signal(sig, SIG_DFL);
        ::raise(sig);  // delivered, with its default action, as the handler returns
    } else if (gPreviousPipe.sa_handler != SIG_IGN) {
        gPreviousPipe.sa_handler(sig);
    }
}

void WatchBrokenPipe() {
    if (gPipeWatched) return;
    struct sigaction previous;
    ::sigaction(SIGPIPE, nullptr, &previous);
    if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN) return;  // writes only fail
    gPipeWatched = true;
    gPreviousPipe = previous;
    struct sigaction action {};
    action.sa_sigaction = OnBrokenPipe;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    action.sa_mask = previous.sa_mask;
    ::sigaction(SIGPIPE, &action, nullptr);
}

bool X11Info(SDL_Window* window, SDL_SysWMinfo& info) {
    SDL_VERSION(&info.version);
    return SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11;
}
}  // namespace

void WatchForDisplayLoss(SDL_Window* window) {
    SDL_SysWMinfo info;
    if (!X11Info(window, info)) return;
    XSetIOErrorHandler(OnIoError);
    XSetIOErrorExitHandler(info.info.x11.display, OnIoErrorExit, nullptr);
    gConnection = ConnectionNumber(info.info.x11.display);
    WatchBrokenPipe();
}

void ForgetDisplay() {
    gConnection = -1;
    gWindowed.saved = false;
}

bool DisplayWentAway() { return gDisplayGone; }

int DisplayConnection(SDL_Window* window) {
    SDL_SysWMinfo info;
    return X11Info(window, info) ? ConnectionNumber(info.info.x11.display) : -1;
}

namespace {
// SDL asks for the position it chose (the middle of the screen) as one the user gave, which a
// window manager keeps: two instances would open exactly on top of each other. Without it the
// window manager places the window as it places any other.
void LeavePlacementToManager(::Display* display, Window xwindow) {
    XSizeHints* hints = XAllocSizeHints();
    if (!hints) return;
    long supplied = 0;
    if (XGetWMNormalHints(display, xwindow, hints, &supplied)) {
        hints->flags &= ~(USPosition | PPosition);
        XSetWMNormalHints(display, xwindow, hints);
    }
    XFree(hints);
}
}  // namespace

namespace {
int gRequestFailed = 0;
extern "C" int OnRequestError(::Display*, XErrorEvent*) {
    ++gRequestFailed;
    return 0;
}

// The values of a 32-bit property (a window or a list of atoms); empty when there is none or the
// window does not exist. The window manager's mark may name a window that is gone: the error that
// asking it brings is taken here, not by SDL's handler, which would end the program.
std::vector<unsigned long> Property(::Display* display, Window window, Atom name, Atom type) {
    XSync(display, False);
    const auto previous = XSetErrorHandler(OnRequestError);
    gRequestFailed = 0;
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    if (XGetWindowProperty(display, window, name, 0, 1024, False, type, &actualType, &format, &count, &after, &data) ==
            Success &&
        actualType == type && format == 32) {
        const auto* longs = reinterpret_cast<const unsigned long*>(data);  // format 32 comes as longs
        values.assign(longs, longs + count);
    }
    if (data) XFree(data);
    XSync(display, False);
    XSetErrorHandler(previous);
    if (gRequestFailed) values.clear();
    return values;
}

// A window manager is running (its check window names itself) and lists the full-screen state
// among those it supports.
bool ManagerMakesFullscreen(::Display* display) {
    const Window root = DefaultRootWindow(display);
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const auto manager = Property(display, root, check, XA_WINDOW);
    if (manager.size() != 1 || Property(display, manager[0], check, XA_WINDOW) != manager) return false;
    const Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    const auto supported = Property(display, root, XInternAtom(display, "_NET_SUPPORTED", False), XA_ATOM);
    return std::find(supported.begin(), supported.end(), fullscreen) != supported.end();
}
}  // namespace

void SetFullscreen(SDL_Window* window, bool on) {
    SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    SDL_SysWMinfo info;
    if (!X11Info(window, info) || ManagerMakesFullscreen(info.info.x11.display)) return;
    ::Display* display = info.info.x11.display;
    const Window xwindow = info.info.x11.window;
    if (on) {
        SDL_Rect screen;
        if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window)), &screen) != 0) return;
        XWindowAttributes attributes;
        Window child;
        int x = 0, y = 0;
        if (!gWindowed.saved && XGetWindowAttributes(display, xwindow, &attributes) &&
            XTranslateCoordinates(display, xwindow, DefaultRootWindow(display), 0, 0, &x, &y, &child))
            gWindowed = {x, y, attributes.width, attributes.height, true};
        XMoveResizeWindow(display, xwindow, screen.x, screen.y, static_cast<unsigned>(screen.w),
                          static_cast<unsigned>(screen.h));
        XRaiseWindow(display, xwindow);
    } else if (gWindowed.saved) {
        XMoveResizeWindow(display, xwindow, gWindowed.x, gWindowed.y, static_cast<unsigned>(gWindowed.width),
                          static_cast<unsigned>(gWindowed.height));
        gWindowed.saved = false;
    }
    XFlush(display);
}

WindowShown ShowWindowWithin(SDL_Window* window, int timeoutMs) {
    SDL_SysWMinfo info;
    if (X11Info(window, info)) {
        ::Display* display = info.info.x11.display;
        const Window xwindow = info.info.x11.window;
        LeavePlacementToManager(display, xwindow);
        XMapRaised(display, xwindow);
        XFlush(display);
        const std::int64_t deadline = platform::MonotonicNs() + std::int64_t{timeoutMs} * 1000000;
        for (;;) {
            XWindowAttributes attributes;
            const bool known = XGetWindowAttributes(display, xwindow, &attributes) != 0;
            if (gDisplayGone) return WindowShown::DisplayLost;
            if (known && attributes.map_state != IsUnmapped) break;
            if (platform::InterruptRequested()) return WindowShown::Interrupted;
            const std::int64_t left = deadline - platform::MonotonicNs();
            if (left <= 0) return WindowShown::TimedOut;
            // Woken by the server's events, or by a signal.
            pollfd events{ConnectionNumber(display), POLLIN, 0};
            ::poll(&events, 1, static_cast<int>(std::min<std::int64_t>(left / 1000000 + 1, 50)));
        }
    }
    // Mapped already: SDL only takes note.
    SDL_ShowWindow(window);
    return WindowShown::Yes;
}
}  // namespace backend
