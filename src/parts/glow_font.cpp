/*
 * Flattens the font picture's ink to 127 and only then blurs it, since flattening last would erase
 * the soft edges.
 */
#include "parts/glow_font.h"

#include "common/arithmetic.h"
#include "gfx/pcx.h"
#include "showdata/settings.h"

void LoadGlowFont(Page& page) {
    LoadPcx(TempDir + "font2.pcx", page, false);
    for (int o = 1; o <= FrameBytes; ++o) {
        if (page[PageIndex(o)] != 0) page[PageIndex(o)] = 127;
    }
    BlurInPlace(page);
}
