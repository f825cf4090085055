#pragma once
// The show: sound and graphics up, the nine effects in play order with the body's two preparation
// steps between them.
#include "gfx/vga.h"

// Sound dialogue, graphics mode, the font picture into PageD, the music (unless there is no sound),
// the blue ramp.
void StartSoundAndGraphics();
// The pages the logo tunnel expects: the thick tag in PageC, the angle and depth maps in PageA and
// PageB, a vertical gradient in TextureBuffer, the ember and blue ramps read back into PaletteBuffer.
void PrepareLogoTunnel();
// The pages the credits expect: the font in PageB, a relief of blurred block noise in PageC, the
// spot texture, the distance map in PageD, the credits clock carry cleared.
void PrepareCredits();
// The relief of the credits' background: left neighbour + 128 - right neighbour, over the inner
// area (the outermost rows and columns of dest keep what they held).
void MakeRelief(const Page& source, Page& dest);
void PlaySequence();
// The procedure name of the effect playing now; empty outside the sequence.
const char* CurrentPartName();
