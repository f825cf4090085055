#pragma once
// The breathing sixteen-sided tube with words, step by step.
#include <array>
#include <cstdint>
#include <string_view>

#include "parts/tube_common.h"

// Spokes 0..15, rings 0..15 (rings 0..14 filled each frame).
extern std::array<TubeSpoke, 16> PulseVertices;
// The words shown along the pattern, one per six or seven rows.
extern const std::array<std::string_view, 11> TubeWords;

TubeAngles PulsingTubeAngles(std::int32_t t);
// The breathing rings 14..0 at tick t, `offset` units into the current ring spacing of 600.
void BuildPulseVertices(std::int32_t t, std::int32_t offset);
// The word of a pattern row: 5 * row / 32, rounded.
int TubeWordIndex(std::uint16_t row);
// The entry steps: clock, pages, palette and tables as the frames expect them.
void EnterPulsingTube();
// One frame at tick t, from the palette to the composed screen.
void PulsingTubeFrame(std::int32_t t);
