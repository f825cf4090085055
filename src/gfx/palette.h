#pragma once
// Palettes in memory (256 entries of red, green, blue, each 0..63) and what is derived from them into
// the DAC: scaled, brightened, blended, read back, and the four 128-entry ramps.
#include <array>
#include <cstdint>

using Palette = std::array<std::uint8_t, 768>;

// The snapshot the parts fade and flash from.
extern Palette PaletteBuffer;

void SetPaletteScaled(Palette palette, std::uint16_t level, std::uint8_t first, std::uint8_t last);
void SetPaletteBrightened(Palette palette, std::int16_t add, std::uint8_t first, std::uint8_t last);
void BlendPalettes(const Palette& a, const Palette& b, Palette& out, std::uint16_t t, std::uint8_t first,
                   std::uint8_t last);
void ReadPalette(Palette& buffer);

void SetGreenRamp(std::uint8_t base);
void SetRedRamp(std::uint8_t base);
void SetBlueRamp(std::uint8_t base);
void SetEmberRamp(std::uint8_t base);
