#pragma once
// Working data the effects hand from one to the next.
#include <array>
#include <cstdint>

// Rebuilt every frame by the tunnel and credits effects; read as signed or unsigned bytes.
extern std::array<std::uint8_t, 256> WaveTable;
// The credits' clock offset, carried from one credits screen to the next.
extern std::uint32_t CreditsClockCarry;
