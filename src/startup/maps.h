#pragma once
// The maps and textures the precalculation computes. A 320x200 map lies row-major in the first
// 64000 bytes of a page (offset y*320 + x); a 256x256 map fills a whole block (offset y*256 + x,
// wrapping modulo 65536).
#include <cstdint>

#include "gfx/vga.h"

// The four 320x200 generators around a centre.
void MakeAngleMap(std::int16_t centreX, std::int16_t centreY, Page& page, std::uint16_t factor);
void MakeMirroredAngleMap(std::int16_t centreX, std::int16_t centreY, Page& page, std::uint16_t factor);
void MakeDepthMap(std::int16_t centreX, std::int16_t centreY, Page& page, std::uint16_t numerator);
void MakeWavyDistanceMap(std::int16_t centreX, std::int16_t centreY, Page& page, std::uint16_t ignored);

// The distance from (160, 100), mirrored into the four quarters through RowOffset.
void MakeDistanceMap(Page& page);
// The landscape's height map and shade map (256x256 each), blurred.
void MakeLandscape(Page& height, Page& shade);
// The noise texture before its blur.
void FillNoiseTexture(Page& texture);
// The pattern texture before its blur, with the cells of the sine checker turned over; after the
// blur NegatePatternCells turns the same cells back into the upper half of the bytes.
void FillPatternTexture(Page& texture);
void NegatePatternCells(Page& texture);
// Round(127*sin(pi*r/512)) over the 320x200 page, r the distance from (159, 99) scaled by 4/5.
void MakeRadialRamp(Page& page);
