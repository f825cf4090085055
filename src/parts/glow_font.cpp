#include "parts/glow_font.h"

#include "gfx/pcx.h"
#include "startup/options.h"

void LoadGlowFont(Page& page) {
    LoadPcx(TempDir + "font2.pcx", page, false);
    for (int o = 1; o <= FrameBytes; ++o) {
        if (page[static_cast<std::uint16_t>(o)] != 0) page[static_cast<std::uint16_t>(o)] = 127;
    }
    BlurInPlace(page);
}
