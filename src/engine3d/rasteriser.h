#pragma once
// The fillers' parameter block and the two fills that read it. The entries TextureTriangle and
// GouraudTriangle fill it from their arguments; DrawScene fills it directly.
#include <cstdint>

#include "gfx/vga.h"

struct TriangleSetupRecord {
    std::int16_t U1, V1, X1, Y1;
    std::int16_t U2, V2, X2, Y2;
    std::int16_t U3, V3, X3, Y3;
    Page* TargetSeg;
    const Page* TextureSeg;
};

extern TriangleSetupRecord TriangleSetup;

// Texels of TextureSeg at the interpolated (u, v).
void RunTextureFill();
// The interpolated v as the colour; u and TextureSeg are not used.
void RunColourFill();
