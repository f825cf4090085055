#include "parts/parts.h"

#include "gfx/partclock.h"
#include "gfx/vga.h"

// Placeholder frame loop until the effect is drawn: its rate, its clock, the screen, the end test.
void LogoTunnelPart(std::int16_t endOrder) {
    SetTimerRate(40);
    ResetPartClock();
    RunFrames(endOrder, [] { ClearPage(Screen, 0); });
}
