#pragma once
// The credits: one screen per member, glowing text over a light travelling on a circle, seen through
// bumpy glass whose ripples run outward; each screen opens with a short white flash.
#include <cstdint>

#include "gfx/vga.h"
#include "parts/title_part.h"

// WaveTable from the background clock: rings of growing amplitude moving outward.
void MakeRippleTable(std::uint32_t T);

// Where the light spot stands, as column and row terms of the texture address.
struct LightPosition {
    std::int16_t xo;
    std::int16_t yo;
};
LightPosition CreditsLight(std::uint32_t T);

// The light seen through the glass: the distance map picks the ripple, the bump map (read three
// pixels to the left) bends the view. Offsets 0..3 of the frame are not written.
void DrawRippledLight(const Page& distance, const Page& bump, const Page& spot, Page& frame,
                      LightPosition light);
// The light seen at row r, column c (o = 320 r + c, at least 3), as DrawRippledLight paints it.
std::uint8_t RippledPixel(const Page& distance, const Page& bump, const Page& spot, LightPosition light, int r,
                          int c);

// A white flash over the first 32 ticks, then the snapshot at level 63.
void SetCreditsPalette(std::int32_t t);

// The member's handle (twice) and four title lines; other members draw nothing.
void DrawMemberTexts(std::int16_t member, TextDrift drift, const Page& font, Page& dest);

// One frame into PageA, copied to the Screen; t is the screen's own clock.
void CreditsFrame(std::int16_t member, std::int32_t t);
