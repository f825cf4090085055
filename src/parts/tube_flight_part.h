#pragma once
// The flight through the octagonal tube, step by step.
#include <array>
#include <cstdint>

#include "parts/tube_common.h"

// Spokes 0..7, rings 0..15 (rings 0..14 filled each frame).
extern std::array<TubeSpoke, 8> TubeVertices;

// The roll A, the sway B and C of the view at tick t.
TubeAngles TubeFlightAngles(std::int32_t t);
// The octagon rings 14..0, `offset` units into the current ring spacing of 800.
void BuildTubeVertices(std::int32_t offset);
// The entry steps: clock, pages, palette and tables as the frames expect them.
void EnterTubeFlight();
// One frame at tick t, from the palette to the composed screen.
void TubeFlightFrame(std::int32_t t);
