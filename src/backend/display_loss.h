#pragma once
// An X display that goes away under the program (the server ends, the connection breaks) would
// make Xlib end the process on the spot. Watched here, the loss is only noted, and the window
// tells the program, which then ends through its normal shutdown.
struct SDL_Window;

namespace platform {
void WatchForDisplayLoss(SDL_Window* window);
bool DisplayWentAway();
}  // namespace platform
