#pragma once
// What the tunnel effects share: their sine terms, the brightness pulse and the wall ripple.
#include <cstdint>

#include "common/arithmetic.h"

// Round(amplitude * sin(pi * x / divisor)) and the cosine alike, in extended precision, ties to even.
inline int RoundSin(Extended amplitude, Extended x, Extended divisor) {
    return Round(amplitude * Sin(Pi * x / divisor));
}
inline int RoundCos(Extended amplitude, Extended x, Extended divisor) {
    return Round(amplitude * Cos(Pi * x / divisor));
}

// The palette level the tunnels pulse with: 44..68, so the brightest colours wrap above 64.
std::uint16_t TunnelPulseLevel(std::int32_t t);

// WaveTable[k] := the wall ripple (signed bytes, never above 0) for the two amplitudes a1 and a2.
void MakeTunnelWave(std::uint8_t a1, std::uint8_t a2);
