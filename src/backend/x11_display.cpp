#include "backend/x11_display.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

#include <atomic>

namespace platform {
namespace {
std::atomic<bool> gDisplayGone{false};

// Xlib's own handler would end the process; returning from both lets the program go on, every
// later call on the connection failing at once. The window says what happened.
extern "C" int OnIoError(::Display*) {
    gDisplayGone = true;
    return 0;
}
extern "C" void OnIoErrorExit(::Display*, void*) { gDisplayGone = true; }
}  // namespace

void WatchForDisplayLoss(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    XSetIOErrorHandler(OnIoError);
    XSetIOErrorExitHandler(info.info.x11.display, OnIoErrorExit, nullptr);
}

bool DisplayWentAway() { return gDisplayGone; }

int DisplayConnection(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return -1;
    return ConnectionNumber(info.info.x11.display);
}
}  // namespace platform
