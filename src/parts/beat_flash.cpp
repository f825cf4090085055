/*
 * Turns the music row into rows since the last flash, then into brightness: row 6 gives (6 + 28) %
 * 32 = 2, so 55. Rows outside the ranges give 0.
 */
#include "parts/beat_flash.h"

#include "gfx/palette.h"
#include "sound/music.h"

std::int16_t BeatFlashLevel(std::uint16_t row) {
    int r = row;
    if (r < 16) {
        r = (r + 28) % 32;
    } else if (r > 16 && r < 32) {
        r = (r - 16) % 32;
    } else if (r > 32 && r < 48) {
        r = (r - 8) % 32;
    } else if (r > 52) {
        r = (r - 20) % 32;
    }
    const int level = 63 - 4 * r;
    return static_cast<std::int16_t>(level < 0 ? 0 : level);
}

void SetBeatFlashPalette() { SetPaletteBrightened(PaletteBuffer, BeatFlashLevel(GetMusicRow()), 0, 255); }
