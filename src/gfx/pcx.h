#pragma once
// Loads an 8-bit run-length-encoded PCX picture (320 bytes per line) into a page.
#include <cstdint>
#include <string>

#include "gfx/palette.h"
#include "gfx/vga.h"

// The palette of the last picture loaded, shifted to six bits. Not sent to the DAC.
extern Palette PcxPalette;

bool FileExists(const std::string& name);
void LoadPcx(const std::string& name, Page& page, bool blankPalette);
