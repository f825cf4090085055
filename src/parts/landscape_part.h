#pragma once
// The flight over the height-map landscape, step by step.
#include <algorithm>
#include <array>
#include <cstdint>

// How fast each screen column's ray advances in depth: 64 in the middle, 48 and 47 at the sides.
extern std::array<std::uint16_t, 320> ColumnScale;
// The horizon roll of each screen column, -20..20.
extern std::array<std::int16_t, 320> ColumnTilt;

struct LandscapeCamera {
    std::int16_t height;    // h0, 75..135
    std::uint16_t heading;  // 0..2047, one turn
    std::uint16_t x, y;     // map position in 1/128 cells
};

void FillColumnScale();
LandscapeCamera LandscapeCameraAt(std::int32_t t);
void BuildColumnTilt(std::int32_t t);
// A map colour at march step s (1..169): the last 63 steps fade each palette half to its dark end.
// The shade within the palette half is scaled by f / 64, the half kept; f = 64 leaves it as it is.
inline std::uint8_t LandscapeFog(std::uint8_t colour, int step) {
    const int f = std::min(170 - step, 64);
    return static_cast<std::uint8_t>((((colour & 127) * f) >> 6) | (colour & 128));
}
// num / den truncated toward zero, for |num| < 2^24 and 0 < den < 2^24, as a single-precision
// quotient that many steps share: an integer quotient is exact, and any other lies at least
// 1 / den from an integer while its rounding error stays below |num / den| 2^-24 < 1 / den.
inline int MarchQuotient(int num, int den) {
    return static_cast<int>(static_cast<float>(num) / static_cast<float>(den));
}
// Marches the ray of screen column x over the height map (TextureBuffer) and paints what rises
// above everything nearer, coloured from the shade map (PageC), into PageD.
void MarchColumn(int x, const LandscapeCamera& camera);
// All 320 columns marched into frame rows 1..199 of PageD, black above the terrain; row 0 is not
// written.
void DrawLandscape(const LandscapeCamera& camera);
// A random machine name in the top left corner, on rows whose bit 3 is clear.
void AddBeatText();
// The entry steps: clock, pages, palette and tables as the frames expect them.
void EnterLandscape();
// One frame at tick t, from the flash to the screen.
void LandscapeFrame(std::int32_t t);
