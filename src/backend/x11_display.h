#pragma once
// What the window needs from X11 itself, beside SDL.
struct SDL_Window;

namespace platform {
// An X display that goes away under the program (the server ends, the connection breaks) would
// make Xlib end the process on the spot. Watched here, the loss is only noted, and the window
// tells the program, which then ends through its normal shutdown.
void WatchForDisplayLoss(SDL_Window* window);
bool DisplayWentAway();

// The descriptor of the window's X connection, to wait on for its events; -1 when it has none.
int DisplayConnection(SDL_Window* window);
}  // namespace platform
