#pragma once
// The striped tunnel: sixteen stripes along a rippling tunnel that does not turn, its colours
// drifting between two sixteen-colour schemes while the brightness pulses.
#include <cstdint>

#include "gfx/palette.h"
#include "gfx/vga.h"

// Scheme B, and the blend of the two schemes rebuilt every frame (scheme A is in PaletteBuffer).
extern Palette PaletteBufferB;
extern Palette PaletteMix;

// 256x256: rows 0..127 hold the stripe (high nibble of the column) and a sine shade; rows 128..255
// are black. One random draw per texel, all rows.
void MakeStripeTexture(Page& texture);
// The two schemes, written into the DAC group by group, shade by shade.
void WriteSchemeA();
void WriteSchemeB();
// The weight of scheme A in the mix: 1..63, 32 at t = 0.
std::uint16_t StripeBlendWeight(std::int32_t t);
// PaletteMix from the clock, then into the DAC at the pulsing level.
void SetStripePalette(std::int32_t t);
// WaveTable from the clock.
void MakeStripeWave(std::int32_t t);
// Every frame pixel from the texture: the column is the angle, the row the rippled depth. Offset 0 is
// not written.
void DrawStripeTunnel(const Page& angle, const Page& depth, const Page& texture, Page& frame,
                      std::int32_t t);

// One frame into PageD, copied to the Screen.
void StripeTunnelFrame();
