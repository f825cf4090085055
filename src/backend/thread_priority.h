#pragma once
// A thread whose lateness is seen or heard asks for more of the processor than the others, as
// SDL's own audio thread does: where the system grants it (a lower nice value, or through rtkit),
// a machine busy on every core delays it less; where it does not, the thread runs as before.
namespace backend {
enum class Urgency {
    Picture,  // the frames of the show
    Sound,    // the mixing of what the device plays next
};
// For the calling thread.
void AskForPriority(Urgency urgency);
}  // namespace backend
