#pragma once
// What the window needs from X11 itself, beside SDL.
struct SDL_Window;

namespace backend {
// An X display that goes away under the program (the server ends, the connection breaks) would
// make Xlib end the process on the spot, and a write to it that meets the broken connection would
// end it by SIGPIPE. Watched here, the loss is only noted, and the window tells the program, which
// then ends through its normal shutdown. Forgotten when the window closes.
void WatchForDisplayLoss(SDL_Window* window);
void ForgetDisplay();
bool DisplayWentAway();

// The descriptor of the window's X connection, to wait on for its events; -1 when it has none.
int DisplayConnection(SDL_Window* window);

// Full screen on (SDL's desktop-sized full screen) or off. On X, where no window manager honours
// the desktop's full-screen state (there is none, or it does not know the state), the window covers
// its screen itself, and goes back to its place and size after.
void SetFullscreen(SDL_Window* window, bool on);

// Shows the window. On X the window manager is asked to map it, and the wait for that (which SDL's
// own show makes without end) ends at the timeout, on an interrupt, or when the display goes away.
enum class WindowShown { Yes, TimedOut, Interrupted, DisplayLost };
WindowShown ShowWindowWithin(SDL_Window* window, int timeoutMs);
}  // namespace backend
