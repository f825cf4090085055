#pragma once
// The glow font: the font picture with every ink pixel raised to 127 and softened, so that text
// added from it glows instead of showing hard strokes.
#include "gfx/vga.h"

void LoadGlowFont(Page& page);
