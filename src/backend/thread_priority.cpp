#include "backend/thread_priority.h"

#include <SDL2/SDL.h>

namespace backend {
void AskForPriority(Urgency urgency) {
    const SDL_ThreadPriority priority =
        urgency == Urgency::Sound ? SDL_THREAD_PRIORITY_TIME_CRITICAL : SDL_THREAD_PRIORITY_HIGH;
    // Refused is as before; the refusal must not become the reason given for a later failure.
    if (SDL_SetThreadPriority(priority) != 0) SDL_ClearError();
}
}  // namespace backend
