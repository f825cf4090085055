/*
 * Presents the finished frame first, then checks the stop conditions in turn.
 */
#include "parts/part_end.h"

#include "gfx/vga.h"
#include "platform/dac.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "sound/music.h"

bool ShowFrameAndTestKey() {
    platform::TheDisplay().ShowFrame(Screen.data(), platform::TheDac());
    return platform::KeyPressed();
}

bool PartEndTest(std::int16_t endOrder) {
    if (ShowFrameAndTestKey()) return true;
    const std::int32_t order = GetMusicOrder();
    // The test is strict, so the effect plays through endOrder itself and stops after it.
    if (static_cast<std::int32_t>(endOrder) < order) return true;
    return NoSound;
}
