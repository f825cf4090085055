#pragma once
// What the two tube flights share: the ring outline, the sideways wave, the view rotation, the
// projection of a tube corner, the textured panels, the depth fog and the subtractive compose.
#include <array>
#include <cstdint>
#include <span>

#include "common/extended.h"
#include "gfx/vga.h"

// Round(270 * sin(pi k / 128)): one full turn of a ring of radius 270.
extern std::array<std::int16_t, 256> RingTable;
// The sideways displacement of each ring, rebuilt every frame.
extern std::array<std::int16_t, 256> TubeWave;
// The view rotation m0..m8.
extern std::array<float, 9> TubeMatrix;

struct TubeVertex {
    std::int16_t x;  // screen column
    std::int16_t y;  // screen row
    std::int16_t z;  // depth, at least 1
};
// The corners of one spoke, ring 0 (nearest) to ring 15.
using TubeSpoke = std::array<TubeVertex, 16>;

struct TubeAngles {
    std::uint16_t a, b, c;
};

// Where the rings stand: the offset within one ring spacing, and how many spacings they have come.
struct RingTravel {
    std::int32_t offset;
    std::int32_t step;
};
RingTravel TubeRingTravel(std::int32_t t, std::int32_t spacing);

// Round(x) as a 16-bit angle.
std::uint16_t RoundAngle(Extended x);

void FillRingTable();
// The wave of period 10 rings, its amplitude growing 8 per ring, moved `step` rings farther.
void BuildTubeWave(std::int32_t step);
void BuildTubeMatrix(TubeAngles angles);
// Rotates a tube corner by TubeMatrix and projects it with focal length 1024 around (160, 100).
TubeVertex ProjectTubeVertex(std::int32_t x, std::int32_t y, std::int32_t z);

// Rings 13..0, far to near, each spoke's panel with the whole texture, when its first corner lies
// deeper than 100.
void DrawTubePanels(std::span<const TubeSpoke> spokes, const Page& texture, Page& target);
// The same panels of rings 13..8, shaded by depth into the fog page.
void DrawTubeFog(std::span<const TubeSpoke> spokes, Page& fog);
// Screen := tube - fog, black where the difference passes 128.
void ComposeTube(const Page& tube, const Page& fog, Page& screen);
