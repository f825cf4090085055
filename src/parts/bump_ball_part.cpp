#include "parts/parts.h"

#include "gfx/partclock.h"
#include "gfx/vga.h"
#include "platform/keyboard.h"
#include "sound/music.h"
#include "sound/music_kit.h"

// Placeholder frame loop until the effect is drawn: it runs until the song has played through.
void BumpBallPart(std::int16_t endOrder) {
    SetTimerRate(80);
    ResetPartClock();
    for (;;) {
        ClearPage(Screen, 0);
        if (PartEndTest(endOrder) || (!NoSound && MusicLoopQuery(255) != 0)) break;
    }
}
